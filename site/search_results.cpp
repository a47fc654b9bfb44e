#include "site/search_results.h"

#include "pattern/regex_object.h"
#include "site/listing.h"
#include "site/matched_novel.h"
#include "site/site_patterns.h"
#include "text/gbk_text.h"

namespace lorevane::site {
namespace {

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

bool result_wanted(int kind, const std::string& keyword, const std::string& title,
                   const std::string& author) {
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

std::string first_results_address(const std::string& site_base_url, const std::string& keyword) {
    return site_base_url + "/index.php?keyword=" + query_value(keyword);
}

std::string results_page_address(const std::string& site_base_url, const std::string& keyword,
                                 long long page) {
    return site_base_url + "/?keyword=" + query_value(keyword) + "&page=" + text::decimal(page);
}

std::optional<long long> parse_results_page_count(const std::string& page,
                                                  const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    regex.create(results_last_page_pattern(), page);
    if (regex.match_count() == 0) return std::nullopt;
    return page_count_value(regex.submatch_text(1, 2));
}

std::vector<Novel> parse_results(const std::string& page, const std::string& site_base_url,
                                 const KeepGoing& keep_going) {
    return matched_novels(result_pattern(site_base_url), page,
                          {.link_prefix = 1,
                           .id = 2,
                           .title = 3,
                           .author = 5,
                           .size = 7,
                           .publisher = 14,
                           .time = 15,
                           .synopsis = 8},
                          keep_going);
}

}  // namespace lorevane::site
