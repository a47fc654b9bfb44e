#pragma once

#include "novels/novel_list.h"
#include "site/novel.h"
#include "ui/window_operations.h"

// The novel list rendered in the main window's list view, a row per novel: the one place that
// knows which column holds which field. The cells are only written, never read back.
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

// Empties the list and its rows.
void clear_novels(ui::WindowOperations& ops, novels::NovelList& novels);

// Appends `novel` to the list for `load` and, when it lands there, its row at the end of the
// list view, its cells set in column order. False when `load` is superseded.
bool append_novel(ui::WindowOperations& ops, novels::NovelList& novels,
                  novels::NovelList::Load load, const site::Novel& novel);

}  // namespace lorevane::catalogue
