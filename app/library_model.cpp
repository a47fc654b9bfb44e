#include "app/library_model.h"

#include <QDateTime>
#include <utility>

#include "app/qt_text.h"
#include "app/table_text.h"
#include "history/record_status.h"
#include "ui/window_layout.h"

namespace lorevane::app {

void LibraryModel::set_records(std::vector<history::Record> records, const std::string& site,
                               const std::vector<site::Novel>& listed) {
    beginResetModel();
    rows_.clear();
    for (history::Record& record : records) {
        Row row{std::move(record), std::nullopt};
        if (row.record.site == site) {
            for (const site::Novel& novel : listed) {
                if (novel.id == row.record.id) row.listed = novel;
            }
        }
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

int LibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ui::library_columns().size());
}

bool LibraryModel::updated(int row) const {
    const Row& entry = rows_.at(static_cast<std::size_t>(row));
    return entry.record.state == history::State::complete && entry.listed &&
           history::listing_changed(entry.record.listing_time, entry.record.listing_size,
                                    entry.listed->time, entry.listed->size);
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != sort_role && role != Qt::ToolTipRole) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const history::Record& record = row.record;
    switch (index.column()) {
        case title_column:
            return from_gbk(record.title);
        case author_column:
            // The list's, when it shows the novel now; else the one recorded with the download.
            return from_gbk(row.listed && !row.listed->author.empty() ? row.listed->author
                                                                      : record.author);
        case size_column:
            if (role == sort_role) return QVariant::fromValue<qint64>(record.bytes);
            return data_size(record.bytes);
        case state_column:
            return from_utf8(updated(index.row()) ? history::updated_label
                                                  : history::state_label(record.state));
        case file_column:
            return from_gbk(record.path);
        case time_column:
            if (role == sort_role) return QVariant::fromValue<qint64>(record.last_time);
            return QDateTime::fromSecsSinceEpoch(record.last_time)
                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            return {};
    }
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return column_title(ui::library_columns(), section, orientation, role);
}

LibraryFilter::LibraryFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(LibraryModel::sort_role);
}

void LibraryFilter::set_filter_text(const QString& text) {
    filter_text_ = text.trimmed();
    invalidateFilter();
}

bool LibraryFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    if (filter_text_.isEmpty()) return true;
    for (const int column : {LibraryModel::title_column, LibraryModel::author_column}) {
        const QModelIndex index = sourceModel()->index(source_row, column, source_parent);
        if (index.data().toString().contains(filter_text_, Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace lorevane::app
