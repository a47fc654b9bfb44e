#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <string_view>
#include <vector>

// What the program's table models show beyond their own cells.
namespace lorevane::app {

// A count of bytes as the tables show it, as the command line does (text::data_size_text).
QString data_size(std::int64_t bytes);

// The header of a table whose column titles are `titles` (UTF-8): the title of column
// `section` across the top, nothing else.
QVariant column_title(const std::vector<std::string_view>& titles, int section,
                      Qt::Orientation orientation, int role);

}  // namespace lorevane::app
