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
    const NovelList::Load load = novels_.begin_load();
    clear_novels(ops_, novels_);
    const double start = clock_();
    if (ops_.text(Window::main, main_controls::keyword).empty()) return;

    const std::string first_address = site::first_results_address(
        reader_.site_base_url(), ops_.text(Window::main, main_controls::keyword));
    clear_novels(ops_, novels_);
    // The first results page is fetched twice: here only for its page count, and again as the
    // first page that load_search_page reads. Every results page thus goes through one routine,
    // and the site sees the same requests as it always has from the program.
    const site::ResultsPageCount count =
        reader_.results_page_count(first_address, keep_going(load));
    if (superseded(load)) return;
    // Whether any page the results are read from came back. When none did, a report of
    // nothing found would pass a failure off as the site's answer.
    bool reached = false;
    if (!count.pages) {
        reached = load_search_page(first_address);
    } else {
        for (long long n = 1; n <= *count.pages && !superseded(load); ++n) {
            reached |= load_search_page(site::results_page_address(
                reader_.site_base_url(), ops_.text(Window::main, main_controls::keyword), n));
            ops_.process_pending_messages();
        }
    }
    if (superseded(load)) return;
    if (!reached) {
        ui::show_network_message(ops_);
        return;
    }
    const double seconds = (clock_() - start) / 1000;

    const std::string found =
        novels_.at(0).title.empty()
            ? gbk("抱歉，没有找到符合你搜索的结果。")
            : gbk("已找到 ") + text::decimal(novels_.size()) + gbk("个符合你搜索的结果");
    ops_.message_box(gbk("耗时：") + text::number_text(seconds) + gbk(" 秒") + "\r\n" + found,
                     ui::style_information, gbk("耗时"));
    ops_.set_focus(Window::main, main_controls::list_view);
    ops_.set_current_row(Window::main, main_controls::list_view, 0);
}

bool Catalogue::load_search_page(const std::string& address) {
    const NovelList::Load load = novels_.latest_load();
    const site::ResultsPage page = reader_.results_page(address, keep_going(load));
    if (page.answer.page_empty || superseded(load)) return !page.answer.unreachable();
    const int first_row = novels_.size();
    for (const site::Novel& result : page.novels) {
        if (keyword_wanted(result)) append_novel(ops_, novels_, load, result);
        ops_.process_pending_messages();
        if (superseded(load)) return true;
    }
    mark_rows(first_row);
    return true;
}

}  // namespace lorevane::catalogue
