/*
 * Turns the history's marks for listed novels into list-view cell marks on the title column.
 * mark_novel_rows queries the history once for the rows from a given row on. It hands each result
 * to cell_mark, which picks the icon and builds its GBK-encoded tooltip text and description.
 */
#include "catalogue/novel_marks.h"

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

ui::CellMark cell_mark(const novels::NovelMark& mark, const site::Novel& listed) {
    const std::string colon = gbk("：");
    switch (mark.kind) {
        case novels::MarkKind::none:
            return {};
        case novels::MarkKind::update: {
            const std::string description = gbk(history::updated_label);
            // The tooltip has three lines: the path, then the time and size recorded at download,
            // then the time and size the listing shows now.
            return {ui::MarkKind::update,
                    description + colon + mark.path + "\n" + gbk("下载时：") + mark.recorded_time +
                        " " + mark.recorded_size + "\n" + gbk("列表中：") + listed.time + " " +
                        listed.size,
                    description};
        }
        case novels::MarkKind::complete: {
            const std::string description = gbk(history::state_label(history::State::complete));
            return {ui::MarkKind::check, description + colon + mark.path, description};
        }
        case novels::MarkKind::partial:
            // Partial marks leave the switch and are built below.
            break;
    }
    const std::string description = gbk(history::state_label(history::State::partial));
    // Without a full size there is no share to tell; "0%" would say nothing had arrived.
    const std::string share = mark.percent ? " (" + text::decimal(*mark.percent) + "%)" : "";
    return {ui::MarkKind::half, description + colon + mark.path + share, description};
}

void mark_novel_rows(ui::WindowOperations& ops, const history::History& history,
                     const std::string& site, const novels::NovelList& novels, int first_row) {
    // Past the last row there is nothing to mark and no query is made.
    if (first_row >= novels.size()) return;
    const std::vector<site::Novel> shown(novels.novels().begin() + first_row,
                                         novels.novels().end());
    const std::vector<novels::NovelMark> marks = novels::page_marks(history, site, shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // marks[i] belongs to shown[i], which is row first_row + i.
        ops.set_cell_mark(Window::main, main_controls::list_view, first_row + static_cast<int>(i),
                          title_column, cell_mark(marks[i], shown[i]));
    }
}

}  // namespace lorevane::catalogue
