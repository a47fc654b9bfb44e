/*
 * Builds the regular-expression texts that read the novel site's listing, search, post, download
 * and version pages, all as GBK. The literal pieces go through gbk(), while the site's base
 * address is spliced in between them without conversion. The functions share no state.
 * pattern_text picks one of them by its SitePattern value, and a fixed table gives each value a
 * user-facing name and an ASCII key for reports.
 */
#include "site/site_patterns.h"

#include "text/gbk_text.h"

namespace lorevane::site {

using text::gbk;

namespace {

// One row of the name table. Its fields are views of string literals, which lets the table be
// constexpr.
struct PatternNames {
    SitePattern pattern;
    std::string_view key;
    std::string_view name;
};

// Holds a row for each of the nine SitePattern values. A value without a row would be reported
// under the first row's names.
constexpr PatternNames pattern_names[] = {
    {SitePattern::last_page, "last_page", "尾页"},
    {SitePattern::page_link, "page_link", "页码链接"},
    {SitePattern::listing, "listing", "列表"},
    {SitePattern::results_last_page, "results_last_page", "搜索尾页"},
    {SitePattern::result, "result", "搜索结果"},
    {SitePattern::cover, "cover", "封面"},
    {SitePattern::cover_link, "cover_link", "封面链接"},
    {SitePattern::download_link, "download_link", "下载链接"},
    {SitePattern::version, "version", "版本号"},
};

const PatternNames& names_of(SitePattern pattern) {
    for (const PatternNames& names : pattern_names) {
        if (names.pattern == pattern) return names;
    }
    // Reached only by a value outside the listed enumerators, such as a cast integer, which then
    // gets last_page's names.
    return pattern_names[0];
}

}  // namespace

// Example: a link ending in /sort/3/page/57" title="尾页"> gives group 1 "3" and group 2 "57".
std::string last_page_pattern(const std::string& site_base_url) {
    return gbk(R"re(</em> <a href=")re") + site_base_url +
           gbk(R"re(/sort/(.*?)/page/(.*?)" title="尾页">)re");
}

// Only a link preceded by two blanks and followed directly by </a> </div> matches.
std::string page_link_pattern(const std::string& site_base_url) {
    return gbk(R"re(</a>  <a href=")re") + site_base_url +
           gbk(R"re(/sort/(.*?)/page/(.*?)">(.*?)</a> </div>)re");
}

// In the listing and result patterns the two groups of the post link stop at a double quote,
// which the link's attribute value cannot hold: on a page crowded with unclosed links every
// start position would otherwise run on to the end of its line.
std::string listing_pattern(const std::string& site_base_url) {
    // Group 1 is lazy, so it takes nothing beyond /post/, and group 2 takes the rest of the link.
    // Example: href="BASE/post/123.html" gives "BASE/post/" and "123.html". [\s\S] matches any
    // character, line breaks included, so the synopsis may span lines.
    return gbk(R"re(<dl id="plist">\s+<dt><a href="()re") + site_base_url +
           gbk(R"re(/post/[^"\n]*?)([^"\n]*?)">《(.*?)》(.*?)作者：(.*?)</a></dt>\s+<dd class="des">\s+【TXT大小】：(.*?)\n【内容简介】：([\s\S]*?)</dd>\s+<dd>[\s\S]*?发布者：[\s\S]*?" >(.*?)</a>&nbsp;&nbsp;&nbsp;时间：(.*?)<)re");
}

// No site address is embedded, so the link's host is not checked. Group 1 ends at the first
// &page=.
std::string results_last_page_pattern() {
    return gbk(R"re(</em> <a href="(.*?)&page=(.*?)" title="尾页">)re");
}

// Uses the same link split as listing_pattern. The category, sub-category and publisher links are
// required in that order, so an entry lacking one of them gives no match there.
std::string result_pattern(const std::string& site_base_url) {
    return gbk(R"re(<dl id="plist">\s+<dt><a href="()re") + site_base_url +
           gbk(R"re(/post/[^"\n]*?)([^"\n]*?)">《(.*?)》(.*?)作者：(.*?)</a></dt>\s+<dd class="des">([\s\S]*?)【TXT大小】：(.*?)\s+【内容简介】：([\s\S]*?)</dd>\s+<dd>\s+分类：\s+<a href="(.*?)">(.*?)</a>\s+&nbsp; <a href="(.*?)">(.*?)</a> &nbsp;&nbsp;&nbsp;发布者：<a href="(.*?)" >(.*?)</a>&nbsp;&nbsp;&nbsp;时间：(.*?)<div align="right"><a href="(.*?)" class="vw">查看全文)re");
}

std::string cover_pattern_1() {
    return gbk(R"re(<img src="(.*?)" title="点击查看原图" )re");
}

std::string cover_pattern_2() {
    return gbk(R"re(href="(.*?)" target="_blank"><img title="点击查看原图")re");
}

std::string download_link_pattern() {
    return gbk(
        R"re(<span class="downfile"><a href="(.*?)" target="_blank">线路一</a></span><span class="downfile"><a href="(.*?)" target="_blank">线路二</a>)re");
}

std::string version_pattern() {
    return gbk(
        R"re(<div class="sdm_download_title">版本号：(.*?)</div></div><div style="clear:both;"></div>)re");
}

// Every SitePattern value has a case. The final return gives an empty pattern only to a value
// outside them.
std::string pattern_text(SitePattern pattern, const std::string& site_base_url) {
    switch (pattern) {
        case SitePattern::last_page:
            return last_page_pattern(site_base_url);
        case SitePattern::page_link:
            return page_link_pattern(site_base_url);
        case SitePattern::listing:
            return listing_pattern(site_base_url);
        case SitePattern::results_last_page:
            return results_last_page_pattern();
        case SitePattern::result:
            return result_pattern(site_base_url);
        case SitePattern::cover:
            return cover_pattern_1();
        case SitePattern::cover_link:
            return cover_pattern_2();
        case SitePattern::download_link:
            return download_link_pattern();
        case SitePattern::version:
            return version_pattern();
    }
    return {};
}

std::string_view pattern_name(SitePattern pattern) {
    return names_of(pattern).name;
}

std::string_view pattern_key(SitePattern pattern) {
    return names_of(pattern).key;
}

}  // namespace lorevane::site
