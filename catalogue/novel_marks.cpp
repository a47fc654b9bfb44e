#include "catalogue/novel_marks.h"

#include <map>
#include <vector>

#include "catalogue/novel_row.h"
#include "history/record_status.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

ui::CellMark cell_mark(const history::Mark& mark, const site::Novel& listed) {
    const std::string colon = gbk("：");
    if (mark.state == history::State::complete &&
        history::listing_changed(mark.listing_time, mark.listing_size, listed.time, listed.size)) {
        const std::string description = gbk(history::updated_label);
        return {ui::MarkKind::update,
                description + colon + mark.path + "\n" + gbk("下载时：") + mark.listing_time + " " +
                    mark.listing_size + "\n" + gbk("列表中：") + listed.time + " " + listed.size,
                description};
    }
    const std::string description = gbk(history::state_label(mark.state));
    if (mark.state == history::State::complete) {
        return {ui::MarkKind::check, description + colon + mark.path, description};
    }
    // Without a full size there is no share to tell; "0%" would say nothing had arrived.
    const std::string share = mark.percent ? " (" + text::decimal(*mark.percent) + "%)" : "";
    return {ui::MarkKind::half, description + colon + mark.path + share, description};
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
        ops.set_cell_mark(
            Window::main, main_controls::list_view, row, title_column,
            found == marks.end() ? ui::CellMark{} : cell_mark(found->second, novels.at(row)));
    }
}

}  // namespace lorevane::catalogue
