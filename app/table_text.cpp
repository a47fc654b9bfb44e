/*
 * Turns byte counts and column titles into the Qt values that the table models return.
 */
#include "app/table_text.h"

#include "app/qt_text.h"
#include "text/amount_text.h"

namespace lorevane::app {

QString data_size(std::int64_t bytes) {
    return from_utf8(text::data_size_text(static_cast<double>(bytes)));
}

QVariant column_title(const std::vector<std::string_view>& titles, int section,
                      Qt::Orientation orientation, int role) {
    // A vertical header, another role or a section out of range gets an empty QVariant, which the
    // view shows as no title.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(titles.size()))
        return {};
    return from_utf8(titles[static_cast<std::size_t>(section)]);
}

}  // namespace lorevane::app
