#include "catalogue/catalogue.h"
#include "catalogue/novel_row.h"
#include "site/search_results.h"
#include "ui/control_names.h"
#include "ui/network_message.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

bool Catalogue::keyword_wanted(const site::Novel& result) const {
    return site::result_wanted(ops_.chosen_item(Window::main, main_controls::search_kind),
                               ops_.text(Window::main, main_controls::keyword), result.title,
                               result.author);
}

void Catalogue::search_clicked() {
    const novels::NovelList::Load load = novels_.begin_load();
    clear_novels(ops_, novels_);
    const std::string keyword = ops_.text(Window::main, main_controls::keyword);
    if (keyword.empty()) return;

    // The list keeps the results that the search kind and keyword in the controls want when
    // each result comes, so the reader's own choice of results goes unused.
    const site::Search search = reader_.search(
        keyword, ops_.chosen_item(Window::main, main_controls::search_kind), keep_going(load),
        [this, load](const site::ResultsPage& page) { show_results(load, page); },
        [this] { return ops_.text(Window::main, main_controls::keyword); });
    if (superseded(load)) return;
    // When no results page came back, a report of nothing found would pass a failure off as the
    // site's answer.
    if (search.pages_read == 0) {
        ui::show_network_message(ops_);
        return;
    }

    const std::string found =
        novels_.at(0).title.empty()
            ? gbk("抱歉，没有找到符合你搜索的结果。")
            : gbk("已找到 ") + text::decimal(novels_.size()) + gbk("个符合你搜索的结果");
    ops_.message_box(
        gbk("耗时：") + text::number_text(search.elapsed_seconds) + gbk(" 秒") + "\r\n" + found,
        ui::style_information, gbk("耗时"));
    ops_.set_focus(Window::main, main_controls::list_view);
    ops_.set_current_row(Window::main, main_controls::list_view, 0);
}

void Catalogue::show_results(novels::NovelList::Load load, const site::ResultsPage& page) {
    if (page.answer.page_empty || superseded(load)) return;
    const int first_row = novels_.size();
    for (const site::Novel& result : page.novels) {
        if (keyword_wanted(result)) append_novel(ops_, novels_, load, result);
        ops_.process_pending_messages();
        if (superseded(load)) return;
    }
    mark_rows(first_row);
}

}  // namespace lorevane::catalogue
