#pragma once

#include "site/novel.h"
#include "ui/window_operations.h"

// A novel as a row of the main window's list view: the one place that knows which column holds
// which field.
namespace lorevane::catalogue {

enum Column {
    synopsis_column = 0,
    title_column,
    author_column,
    size_column,
    publisher_column,
    time_column,
    link_prefix_column,
    link_suffix_column,
    column_count
};

// Appends a row for `novel` at the end of the list, its cells set in column order.
void append_novel_row(ui::WindowOperations& ops, const site::Novel& novel);

// The novel that row `row` of the list holds; empty texts for a row that does not exist.
site::Novel novel_in_row(const ui::WindowOperations& ops, int row);

// The site's id of the novel in row `row`; empty text for a row that does not exist.
std::string novel_id_in_row(const ui::WindowOperations& ops, int row);

// The novel of the list's current row, read now.
site::Novel current_novel(const ui::WindowOperations& ops);

}  // namespace lorevane::catalogue
