#pragma once

#include <string>
#include <string_view>

// The patterns that read the novel site's pages, as GBK text. Where a pattern embeds the site's
// address, `site_base_url` goes in as it stands: its dots are not escaped, so each matches any
// character. The handlers and the tests take every pattern from here.
namespace lorevane::site {

// A listing page's link to its last page. Group 1: category number; group 2: last page.
std::string last_page_pattern(const std::string& site_base_url);

// The numbered page links of a listing page, for a site that shows no last-page link; the last
// link is the one set off by two blanks. Group 1: category number; group 2: page number;
// group 3: link text.
std::string page_link_pattern(const std::string& site_base_url);

// One novel of a listing page. Groups: 1 link prefix (ends right after "/post/"), 2 link
// suffix, 3 title, 4 the text between the title and "作者：", 5 author, 6 size, 7 synopsis,
// 8 publisher, 9 time.
std::string listing_pattern(const std::string& site_base_url);

// The first search results page's link to the last results page. Group 1: the link up to
// "&page="; group 2: number of the last results page.
std::string results_last_page_pattern();

// One novel of a search results page. Groups: 1 link prefix, 2 link suffix, 3 title, 4 the
// text between the title and "作者：", 5 author, 6 what precedes the size, 7 size, 8 synopsis,
// 9 and 10 category link and name, 11 and 12 sub-category link and name, 13 and 14 publisher
// link and name, 15 time, 16 the full-text link.
std::string result_pattern(const std::string& site_base_url);

// A post page's cover picture in its two shapes: an image titled 点击查看原图 with its src
// first, and a link opened in a new window around such an image. Group 1: picture address.
std::string cover_pattern_1();
std::string cover_pattern_2();

// The pair of download links of a novel's download page; group 1 is the first line's address,
// group 2 the second's.
std::string download_link_pattern();

// One entry of the maker's version page; group 1 is a released version number as text.
std::string version_pattern();

// Each pattern above by what it reads, for reports that name a pattern to a user.
enum class SitePattern {
    last_page,
    page_link,
    listing,
    results_last_page,
    result,
    cover,
    cover_link,
    download_link,
    version
};

// The pattern's text, as its function above gives it.
std::string pattern_text(SitePattern pattern, const std::string& site_base_url);
// Its name for a user, in UTF-8: "列表", "尾页", "封面", "下载链接", …
std::string_view pattern_name(SitePattern pattern);
// Its name in machine-readable output, in ASCII: "listing", "last_page", …
std::string_view pattern_key(SitePattern pattern);

}  // namespace lorevane::site
