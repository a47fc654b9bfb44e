#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/keep_going.h"
#include "site/novel.h"

// A category's listing pages. Page texts are GBK; `site_base_url` is the site's scheme and host
// without a trailing "/".
namespace lorevane::site {

// A malformed or hostile page could claim billions of pages; page counts stop at this many.
inline constexpr long long max_pages = 10000;

// The page count a page's text gives, kept between 0 and max_pages.
long long page_count_value(const std::string& text);

// The category's listing address, and that of its listing page `page` (as the page picker
// writes it).
std::string category_address(const std::string& site_base_url, int category_number);
std::string listing_page_address(const std::string& site_base_url, int category_number,
                                 const std::string& page);

// The number of listing pages a category's listing page offers: from its last-page link, else
// from its page links; 0 when it has neither.
long long parse_page_count(const std::string& page, const std::string& site_base_url,
                           const KeepGoing& keep_going = {});
// The page number of a listing page's last-page link; none when it has none. Every page of a
// category links its last, so this is the category's page count read from any of its pages.
std::optional<long long> parse_last_page(const std::string& page, const std::string& site_base_url,
                                         const KeepGoing& keep_going = {});

// The novels of a listing page, in page order.
std::vector<Novel> parse_listing(const std::string& page, const std::string& site_base_url,
                                 const KeepGoing& keep_going = {});

}  // namespace lorevane::site
