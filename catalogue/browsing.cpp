#include <array>

#include "catalogue/catalogue.h"
#include "catalogue/site_patterns.h"
#include "net/page_fetch.h"
#include "pattern/regex_object.h"
#include "ui/categories.h"
#include "ui/control_names.h"
#include "ui/network_message.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

// Listing groups in column order: synopsis, title, author, size, publisher, time, link prefix,
// link suffix.
constexpr std::array<int, column_count> listing_groups = {7, 3, 5, 6, 8, 9, 1, 2};

}  // namespace

std::string Catalogue::category_address(int index) const {
    if (index < 0 || index >= static_cast<int>(ui::categories.size())) return {};
    return site_base_url_ + "/sort/" +
           text::decimal(ui::categories[static_cast<std::size_t>(index)].number);
}

void Catalogue::category_selected() {
    const std::uint64_t load = begin_load();
    pattern::RegexObject regex = page_regex(load);
    const std::string address =
        category_address(ops_.chosen_item(Window::main, main_controls::category));
    const net::FetchedPage page =
        address.empty() ? net::FetchedPage{} : net::fetch_page(session_, address);
    if (superseded(load)) return;

    regex.create(last_page_pattern(site_base_url_), page.text);
    if (regex.match_count() == 0) regex.create(page_link_pattern(site_base_url_), page.text);
    if (superseded(load)) return;
    const long long pages = page_count(regex.submatch_text(1, 2));

    ops_.clear_items(Window::main, main_controls::page);
    for (long long n = 1; n <= pages; ++n)
        ops_.add_item(Window::main, main_controls::page, text::decimal(n));
    if (page.unreachable()) ui::show_network_message(ops_);
}

void Catalogue::page_selected() {
    const std::uint64_t load = begin_load();
    ops_.delete_all_rows(Window::main, main_controls::list_view);
    const std::string address =
        category_address(ops_.chosen_item(Window::main, main_controls::category));
    if (address.empty()) return;
    const bool reached =
        load_listing_page(address + "/page/" + ops_.text(Window::main, main_controls::page));
    if (superseded(load)) return;
    if (!reached) ui::show_network_message(ops_);
    ops_.set_focus(Window::main, main_controls::list_view);
    ops_.set_current_row(Window::main, main_controls::list_view, 0);
}

bool Catalogue::load_listing_page(const std::string& address) {
    const std::uint64_t load = load_;
    pattern::RegexObject regex = page_regex(load);
    const net::FetchedPage page = net::fetch_page(session_, address);
    if (page.text.empty() || superseded(load)) return !page.unreachable();
    regex.create(listing_pattern(site_base_url_), page.text);
    const int matches = regex.match_count();
    for (int i = 1; i <= matches; ++i) {
        append_novel_row(regex, i, listing_groups);
        ops_.process_pending_messages();
        if (superseded(load)) break;
    }
    return true;
}

void Catalogue::next_page_clicked() {
    const std::string current = ops_.text(Window::main, main_controls::page);
    if (current.empty()) return;
    const long long shown = text::integer_value(current);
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
    if (shown >= 2 && shown - 1 <= ops_.item_count(Window::main, main_controls::page)) {
        ops_.set_text(Window::main, main_controls::page, text::decimal(shown - 1));
        page_selected();
        return;
    }
    ops_.message_box(gbk("已经是最前面一页了"), ui::style_information);
}

}  // namespace lorevane::catalogue
