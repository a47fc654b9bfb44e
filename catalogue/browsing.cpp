/*
 * Category and page browsing. Picking a category fetches its page count into the page box, and
 * picking a page fills the novel list from that listing page. The step buttons move the page box
 * by one and load again. Each handler begins its own load, and after every fetch checks whether it
 * was superseded before touching the controls.
 */
#include "catalogue/catalogue.h"
#include "catalogue/novel_row.h"
#include "site/categories.h"
#include "site/listing.h"
#include "ui/control_names.h"
#include "ui/network_message.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

std::optional<int> Catalogue::chosen_category() const {
    const int index = ops_.chosen_item(Window::main, main_controls::category);
    // A negative or too large index yields none, as when nothing is chosen.
    if (index < 0 || index >= static_cast<int>(site::categories.size())) return std::nullopt;
    return site::categories[static_cast<std::size_t>(index)].number;
}

void Catalogue::category_selected() {
    const novels::NovelList::Load load = novels_.begin_load();
    const std::optional<int> category = chosen_category();
    const site::PageCount count =
        category ? reader_.page_count(site::category_address(reader_.site_base_url(), *category),
                                      keep_going(load))
                 : site::PageCount{};
    if (superseded(load)) return;

    ops_.clear_items(Window::main, main_controls::page);
    for (long long n = 1; n <= count.pages; ++n)
        ops_.add_item(Window::main, main_controls::page, text::decimal(n));
    if (count.answer.unreachable()) ui::show_network_message(ops_);
}

void Catalogue::page_selected() {
    const novels::NovelList::Load load = novels_.begin_load();
    clear_novels(ops_, novels_);
    const std::optional<int> category = chosen_category();
    if (!category) return;
    const bool reached = load_listing_page(site::listing_page_address(
        reader_.site_base_url(), *category, ops_.text(Window::main, main_controls::page)));
    if (superseded(load)) return;
    if (!reached) ui::show_network_message(ops_);
    ops_.set_focus(Window::main, main_controls::list_view);
    ops_.set_current_row(Window::main, main_controls::list_view, 0);
}

bool Catalogue::load_listing_page(const std::string& address) {
    // Joins the load its caller began rather than starting one, so the caller's superseded checks
    // still hold for it.
    const novels::NovelList::Load load = novels_.latest_load();
    const site::ListingPage page = reader_.listing_page(address, keep_going(load));
    // An empty or superseded page adds no rows; the result still tells whether the site answered.
    if (page.answer.page_empty || superseded(load)) return !page.answer.unreachable();
    const int first_row = novels_.size();
    for (const site::Novel& novel : page.novels) {
        append_novel(ops_, novels_, load, novel);
        // Messages run between rows, so a nested handler may supersede this load; it then stops
        // and leaves its rows unmarked.
        ops_.process_pending_messages();
        if (superseded(load)) return true;
    }
    // Only the rows this page added are marked.
    mark_rows(first_row);
    return true;
}

void Catalogue::next_page_clicked() {
    const std::string current = ops_.text(Window::main, main_controls::page);
    if (current.empty()) return;
    const long long shown = text::integer_value(current);
    // The page box holds one item per page, numbered from 1, so a number at or past the item count
    // is the last page: with 5 items, "5" stays.
    if (shown >= ops_.item_count(Window::main, main_controls::page)) {
        ops_.message_box(gbk("已经是最后一页了"), ui::style_information);
        return;
    }
    ops_.set_text(Window::main, main_controls::page, text::decimal(shown + 1));
    page_selected();
}

void Catalogue::previous_page_clicked() {
    const std::string current = ops_.text(Window::main, main_controls::page);
    if (current.empty()) return;
    const long long shown = text::integer_value(current);
    // With 5 pages, "0", "1" or "7" gets the message, while "4" steps to "3".
    if (shown >= 2 && shown - 1 <= ops_.item_count(Window::main, main_controls::page)) {
        ops_.set_text(Window::main, main_controls::page, text::decimal(shown - 1));
        page_selected();
        return;
    }
    ops_.message_box(gbk("已经是最前面一页了"), ui::style_information);
}

}  // namespace lorevane::catalogue
