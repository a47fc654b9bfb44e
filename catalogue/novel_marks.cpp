#include "catalogue/novel_marks.h"

#include <map>
#include <vector>

#include "catalogue/novel_row.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

ui::CellMark cell_mark(const history::Mark& mark) {
    if (mark.state == history::State::complete) {
        return {ui::MarkKind::check, gbk("已下载：") + mark.path, gbk("已下载")};
    }
    // Without a full size there is no share to tell; "0%" would say nothing had arrived.
    const std::string share = mark.percent ? " (" + text::decimal(*mark.percent) + "%)" : "";
    return {ui::MarkKind::half, gbk("未下载完：") + mark.path + share, gbk("未下载完")};
}

void mark_novel_rows(ui::WindowOperations& ops, const history::History& history,
                     const std::string& site, const NovelList& novels, int first_row) {
    const int rows = novels.size();
    std::vector<std::string> ids;
    for (int row = first_row; row < rows; ++row) {
        ids.push_back(novels.novels()[static_cast<std::size_t>(row)].id);
    }
    if (ids.empty()) return;
    const std::map<std::string, history::Mark> marks = history.marks(site, ids);
    for (int row = first_row; row < rows; ++row) {
        const auto found = marks.find(ids[static_cast<std::size_t>(row - first_row)]);
        ops.set_cell_mark(Window::main, main_controls::list_view, row, title_column,
                          found == marks.end() ? ui::CellMark{} : cell_mark(found->second));
    }
}

}  // namespace lorevane::catalogue
