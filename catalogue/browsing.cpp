#include <array>

#include "catalogue/catalogue.h"
#include "catalogue/main_controls.h"
#include "catalogue/site_patterns.h"
#include "net/page_fetch.h"
#include "pattern/regex_object.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;

constexpr std::array<int, 7> category_numbers = {23, 25, 26, 27, 28, 29, 55};

// The site's base address goes into the patterns as it stands: its dots match any character.
std::string last_page_pattern(const std::string& base) {
    return gbk(R"re(</em> <a href=")re") + base +
           gbk(R"re(/sort/(.*?)/page/(.*?)" title="尾页">)re");
}

std::string page_link_pattern(const std::string& base) {
    return gbk(R"re(</a>  <a href=")re") + base +
           gbk(R"re(/sort/(.*?)/page/(.*?)">(.*?)</a> </div>)re");
}

// Listing groups in column order: synopsis, title, author, size, publisher, time, link prefix,
// link suffix.
constexpr std::array<int, column_count> listing_groups = {7, 3, 5, 6, 8, 9, 1, 2};

}  // namespace

std::string Catalogue::category_address(int index) const {
    if (index < 0 || index >= static_cast<int>(category_numbers.size())) return {};
    return site_base_url_ + "/sort/" + text::decimal(category_numbers[static_cast<size_t>(index)]);
}

void Catalogue::category_selected() {
    pattern::RegexObject regex;
    const std::string address =
        category_address(ops_.chosen_item(Window::main, controls::category));
    const std::string page = address.empty() ? std::string{} : net::fetch_page_text(address);

    regex.create(last_page_pattern(site_base_url_), page);
    if (regex.match_count() == 0) regex.create(page_link_pattern(site_base_url_), page);
    const long long pages = page_count(regex.submatch_text(1, 2));

    ops_.clear_items(Window::main, controls::page);
    for (long long n = 1; n <= pages; ++n)
        ops_.add_item(Window::main, controls::page, text::decimal(n));
}

void Catalogue::page_selected() {
    ops_.delete_all_rows(Window::main, controls::list_view);
    const std::string address =
        category_address(ops_.chosen_item(Window::main, controls::category));
    if (address.empty()) return;
    load_listing_page(address + "/page/" + ops_.text(Window::main, controls::page));
    ops_.set_focus(Window::main, controls::list_view);
    ops_.set_current_row(Window::main, controls::list_view, 0);
}

void Catalogue::load_listing_page(const std::string& address) {
    pattern::RegexObject regex;
    const std::string page = net::fetch_page_text(address);
    if (page.empty()) return;
    regex.create(listing_pattern(site_base_url_), page);
    const int matches = regex.match_count();
    for (int i = 1; i <= matches; ++i) {
        append_novel_row(regex, i, listing_groups);
        ops_.process_pending_messages();
    }
}

void Catalogue::next_page_clicked() {
    const std::string current = ops_.text(Window::main, controls::page);
    if (current.empty()) return;
    const long long shown = text::integer_value(current);
    if (shown >= ops_.item_count(Window::main, controls::page)) {
        ops_.message_box(gbk("已经是最后一页了"), ui::style_information);
        return;
    }
    ops_.set_text(Window::main, controls::page, text::decimal(shown + 1));
    page_selected();
}

void Catalogue::previous_page_clicked() {
    const std::string current = ops_.text(Window::main, controls::page);
    if (current.empty()) return;
    const long long shown = text::integer_value(current);
    if (shown >= 2 && shown - 1 <= ops_.item_count(Window::main, controls::page)) {
        ops_.set_text(Window::main, controls::page, text::decimal(shown - 1));
        page_selected();
        return;
    }
    ops_.message_box(gbk("已经是最前面一页了"), ui::style_information);
}

}  // namespace lorevane::catalogue
