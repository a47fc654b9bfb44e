/*
 * Builds category listing addresses and reads listing pages with the site's patterns. Page counts
 * come from the last-page link when there is one, else from the page links. Both go through
 * page_count_value, so every count stays between 0 and max_pages. Novels come from matched_novels
 * with this listing's group numbers.
 */
#include "site/listing.h"

#include <algorithm>

#include "pattern/regex_object.h"
#include "site/matched_novel.h"
#include "site/site_patterns.h"
#include "text/gbk_text.h"

namespace lorevane::site {

long long page_count_value(const std::string& text) {
    // Example: a text reading 12345 gives 10000, and a negative value gives 0.
    return std::clamp(text::integer_value(text), 0LL, max_pages);
}

std::string category_address(const std::string& site_base_url, int category_number) {
    return site_base_url + "/sort/" + text::decimal(category_number);
}

std::string listing_page_address(const std::string& site_base_url, int category_number,
                                 const std::string& page) {
    return category_address(site_base_url, category_number) + "/page/" + page;
}

long long parse_page_count(const std::string& page, const std::string& site_base_url,
                           const KeepGoing& keep_going) {
    if (const std::optional<long long> last = parse_last_page(page, site_base_url, keep_going))
        return *last;
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    // Only reached without a last-page link: group 2 of the first page link is taken as the count.
    regex.create(page_link_pattern(site_base_url), page);
    return page_count_value(regex.submatch_text(1, 2));
}

std::optional<long long> parse_last_page(const std::string& page, const std::string& site_base_url,
                                         const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    regex.create(last_page_pattern(site_base_url), page);
    if (regex.match_count() == 0) return std::nullopt;
    return page_count_value(regex.submatch_text(1, 2));
}

std::vector<Novel> parse_listing(const std::string& page, const std::string& site_base_url,
                                 const KeepGoing& keep_going) {
    // These group numbers belong to listing_pattern; the results pattern numbers its groups
    // differently.
    return matched_novels(listing_pattern(site_base_url), page,
                          {.link_prefix = 1,
                           .id = 2,
                           .title = 3,
                           .author = 5,
                           .size = 6,
                           .publisher = 8,
                           .time = 9,
                           .synopsis = 7},
                          keep_going);
}

}  // namespace lorevane::site
