#include <array>

#include "catalogue/catalogue.h"
#include "catalogue/site_patterns.h"
#include "net/page_fetch.h"
#include "pattern/regex_object.h"
#include "ui/control_names.h"
#include "ui/network_message.h"

namespace lorevane::catalogue {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

enum SearchKind { title_or_author = 0, title_only = 1, author_only = 2 };

// Result groups in column order: synopsis, title, author, size, publisher, time, link prefix,
// link suffix.
constexpr std::array<int, column_count> result_groups = {8, 3, 5, 7, 14, 15, 1, 2};

// The keyword is a query value: the characters that would end it or change its meaning are
// escaped. Everything else, GBK included, is escaped by the request engine. None of these
// bytes can be the second byte of a GBK character, so a byte walk is safe.
std::string query_value(const std::string& keyword) {
    std::string out;
    out.reserve(keyword.size());
    for (const char c : keyword) {
        if (c == '%' || c == '&' || c == '#' || c == '+' || c == '=') {
            text::append_percent_escaped(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool Catalogue::keyword_wanted(const std::string& title, const std::string& author) const {
    const int kind = ops_.chosen_item(Window::main, main_controls::search_kind);
    const std::string keyword = ops_.text(Window::main, main_controls::keyword);
    switch (kind) {
        case title_or_author:
            return text::contains(title, keyword) || text::contains(author, keyword);
        case title_only:
            return text::contains(title, keyword);
        case author_only:
            return text::contains(author, keyword);
        default:
            return false;
    }
}

void Catalogue::search_clicked() {
    const std::uint64_t load = begin_load();
    pattern::RegexObject regex = page_regex(load);
    ops_.delete_all_rows(Window::main, main_controls::list_view);
    const double start = clock_();
    if (ops_.text(Window::main, main_controls::keyword).empty()) return;

    const std::string first_address = site_base_url_ + "/index.php?keyword=" +
                                      query_value(ops_.text(Window::main, main_controls::keyword));
    ops_.delete_all_rows(Window::main, main_controls::list_view);
    // The first results page is fetched twice: here only for its page count, and again as the
    // first page that load_search_page reads. Every results page thus goes through one routine,
    // and the site sees the same requests as it always has from the program.
    regex.create(results_last_page_pattern(), net::fetch_page_text(session_, first_address));
    if (superseded(load)) return;
    // Whether any page the results are read from came back. When none did, a report of
    // nothing found would pass a failure off as the site's answer.
    bool reached = false;
    if (regex.match_count() == 0) {
        reached = load_search_page(first_address);
    } else {
        const long long pages = page_count(regex.submatch_text(1, 2));
        for (long long n = 1; n <= pages && !superseded(load); ++n) {
            reached |=
                load_search_page(site_base_url_ + "/?keyword=" +
                                 query_value(ops_.text(Window::main, main_controls::keyword)) +
                                 "&page=" + text::decimal(n));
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
        ops_.cell(Window::main, main_controls::list_view, 0, title_column).empty()
            ? gbk("抱歉，没有找到符合你搜索的结果。")
            : gbk("已找到 ") +
                  text::decimal(ops_.row_count(Window::main, main_controls::list_view)) +
                  gbk("个符合你搜索的结果");
    ops_.message_box(gbk("耗时：") + text::number_text(seconds) + gbk(" 秒") + "\r\n" + found,
                     ui::style_information, gbk("耗时"));
    ops_.set_focus(Window::main, main_controls::list_view);
    ops_.set_current_row(Window::main, main_controls::list_view, 0);
}

bool Catalogue::load_search_page(const std::string& address) {
    const std::uint64_t load = load_;
    pattern::RegexObject regex = page_regex(load);
    const net::FetchedPage page = net::fetch_page(session_, address);
    if (page.text.empty() || superseded(load)) return !page.unreachable();
    regex.create(result_pattern(site_base_url_), page.text);
    const int matches = regex.match_count();
    for (int i = 1; i <= matches; ++i) {
        if (keyword_wanted(regex.submatch_text(i, 3), regex.submatch_text(i, 5))) {
            append_novel_row(regex, i, result_groups);
        }
        ops_.process_pending_messages();
        if (superseded(load)) break;
    }
    return true;
}

}  // namespace lorevane::catalogue
