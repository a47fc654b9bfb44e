#pragma once

#include <string>

#include "history/history.h"
#include "novels/novel_list.h"
#include "novels/novel_mark.h"
#include "site/novel.h"
#include "ui/window_operations.h"

// What the list shows of the download history: a novel with a record for the site whose file is
// still there gets a mark in its title cell.
namespace lorevane::catalogue {

// The title cell's mark for the mark of the novel `listed` as the list shows it: a check mark and
// "已下载：<path>" for a complete download, an update mark and "有更新：<path>" with the recorded
// and the listed time and size for an update, a half mark and "未下载完：<path> (<percent>%)" for
// a partial one, the percent left out when the full size is not known; none without a mark.
ui::CellMark cell_mark(const novels::NovelMark& mark, const site::Novel& listed = {});

// Marks the rows of `novels` from `first_row` to the last from one query of the history for
// `site`; a row without a mark loses the one it had.
void mark_novel_rows(ui::WindowOperations& ops, const history::History& history,
                     const std::string& site, const novels::NovelList& novels, int first_row);

}  // namespace lorevane::catalogue
