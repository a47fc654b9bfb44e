#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "site/categories.h"
#include "site/download_page.h"
#include "site/listing.h"
#include "site/search_results.h"
#include "site/site_patterns.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

using Json = nlohmann::json;
using enum site::SitePattern;

// The patterns read on a kind of page, and what the page must show: each need is met when one
// of its patterns matched, as the reading tries the first and falls back on the other.
struct PageKind {
    std::vector<site::SitePattern> patterns;
    std::vector<std::vector<site::SitePattern>> needs;
};

const PageKind listing_kind{{last_page, page_link, listing}, {{listing}, {last_page, page_link}}};
// A search with one page of results has no last-page link: not a need.
const PageKind results_kind{{results_last_page, result}, {{result}}};
const PageKind post_kind{{cover, cover_link}, {{cover, cover_link}}};
const PageKind download_kind{{download_link}, {{download_link}}};

// The version pattern reads the maker's page, not the site's: not checked here.
constexpr site::SitePattern checked_patterns[] = {
    last_page, page_link, listing, results_last_page, result, cover, cover_link, download_link};

struct CheckedPage {
    std::string address;  // GBK, as the reader fetched it
    const PageKind* kind;
    std::vector<int> matches;  // in the order of kind->patterns

    // How often `pattern` matched; none when the page's kind does not read it.
    std::optional<int> matches_of(site::SitePattern pattern) const {
        const auto at = std::find(kind->patterns.begin(), kind->patterns.end(), pattern);
        if (at == kind->patterns.end()) return std::nullopt;
        return matches.at(static_cast<std::size_t>(at - kind->patterns.begin()));
    }
};

struct Broken {
    const std::vector<site::SitePattern>* need;  // none of these matched
    std::string address;
};

struct PatternTally {
    site::SitePattern pattern;
    long long matches = 0;
    int pages_read = 0;
    int pages_matched = 0;
};

std::vector<Broken> broken_needs(const std::vector<CheckedPage>& pages) {
    std::vector<Broken> broken;
    for (const CheckedPage& page : pages) {
        for (const std::vector<site::SitePattern>& need : page.kind->needs) {
            const bool met = std::any_of(need.begin(), need.end(), [&](site::SitePattern p) {
                return page.matches_of(p).value_or(0) > 0;
            });
            if (!met) broken.push_back({&need, page.address});
        }
    }
    return broken;
}

std::vector<PatternTally> tallies(const std::vector<CheckedPage>& pages) {
    std::vector<PatternTally> tallies;
    for (const site::SitePattern pattern : checked_patterns) {
        PatternTally tally{pattern};
        for (const CheckedPage& page : pages) {
            const std::optional<int> matches = page.matches_of(pattern);
            if (!matches) continue;
            tally.matches += *matches;
            ++tally.pages_read;
            if (*matches > 0) ++tally.pages_matched;
        }
        tallies.push_back(tally);
    }
    return tallies;
}

// The names of a need's patterns, "尾页或页码链接".
std::string need_names(const std::vector<site::SitePattern>& need) {
    std::string names;
    for (const site::SitePattern pattern : need) {
        if (!names.empty()) names += "或";
        names += site::pattern_name(pattern);
    }
    return names;
}

void print_json_report(const std::string& site_base_url, const std::vector<CheckedPage>& pages,
                       const std::vector<Broken>& broken) {
    Json patterns = Json::array();
    for (const PatternTally& tally : tallies(pages)) {
        patterns.push_back({{"pattern", site::pattern_key(tally.pattern)},
                            {"name", site::pattern_name(tally.pattern)},
                            {"matched", tally.matches > 0},
                            {"matches", tally.matches},
                            {"pages_read", tally.pages_read},
                            {"pages_matched", tally.pages_matched}});
    }
    Json read = Json::array();
    for (const CheckedPage& page : pages) {
        Json matches = Json::object();
        for (std::size_t i = 0; i < page.matches.size(); ++i)
            matches[std::string(site::pattern_key(page.kind->patterns[i]))] = page.matches[i];
        read.push_back({{"address", text::to_utf8(page.address)}, {"matches", std::move(matches)}});
    }
    Json unmatched = Json::array();
    for (const Broken& b : broken) {
        Json keys = Json::array();
        Json names = Json::array();
        for (const site::SitePattern pattern : *b.need) {
            keys.push_back(site::pattern_key(pattern));
            names.push_back(site::pattern_name(pattern));
        }
        unmatched.push_back({{"patterns", std::move(keys)},
                             {"names", std::move(names)},
                             {"address", text::to_utf8(b.address)}});
    }
    print_json({{"site", site_base_url},
                {"pages_read", pages.size()},
                {"patterns", std::move(patterns)},
                {"pages", std::move(read)},
                {"broken", std::move(unmatched)}});
}

void print_plain_report(const std::vector<CheckedPage>& pages, const std::vector<Broken>& broken,
                        bool novel_found) {
    std::vector<std::vector<std::string>> rows = {{"图案", "匹配", "页面"}};
    for (const PatternTally& tally : tallies(pages)) {
        rows.push_back(
            {std::string(site::pattern_name(tally.pattern)), text::decimal(tally.matches),
             tally.pages_read == 0
                 ? "未读"
                 : text::decimal(tally.pages_matched) + "/" + text::decimal(tally.pages_read)});
    }
    for (const std::string& line : aligned_rows(rows)) std::printf("%s\n", line.c_str());
    if (!novel_found) std::printf("列表上没有读到小说：搜索页、帖子页和下载页没有读。\n");
    for (const Broken& b : broken) {
        std::printf("没有匹配：%s  %s\n", need_names(*b.need).c_str(),
                    text::to_utf8(b.address).c_str());
    }
    if (broken.empty()) {
        std::printf("读了 %zu 页，每页都匹配了\n", pages.size());
    } else {
        std::printf("读了 %zu 页，%zu 处没有匹配\n", pages.size(), broken.size());
    }
}

// The first two characters of a title, GBK.
std::string keyword_from(const std::string& title) {
    const std::vector<std::string> characters = text::split_characters(title);
    std::string keyword;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, characters.size()); ++i)
        keyword += characters[i];
    return keyword;
}

// Reads the first listing page of every category, page 2 of the first category that has one, the
// first results page of a search for the first two characters of the first novel's title, and
// that novel's post and download pages, and reports how often each of the site's patterns
// matched, as a table or (with `json`) one JSON document. Returns the exit code: 0 when every
// page showed what it must, 1 when a page came back without it (the pattern and the address
// named), 3 when a page could not be fetched at all or the site answered it with an HTTP error
// status.
int check_site(const site::Reader& reader, bool json) {
    const std::string& base = reader.site_base_url();
    std::vector<CheckedPage> pages;
    std::optional<int> failure;  // the exit code, once a page did not come back to read
    // The page's text when it came back, none when the site could not be reached or answered
    // with an HTTP error status: an error page lacks the patterns for another reason.
    const auto read = [&](const std::string& address,
                          const PageKind& kind) -> std::optional<std::string> {
        site::PatternCounts counts = reader.pattern_counts(address, kind.patterns);
        failure = report_no_page(counts.answer, address);
        if (failure) return std::nullopt;
        pages.push_back({address, &kind, std::move(counts.matches)});
        return std::move(counts.text);
    };

    std::optional<site::Novel> first;
    std::optional<int> paged;  // the first category with a second page
    for (const site::Category& category : site::categories) {
        const std::optional<std::string> page =
            read(site::category_address(base, category.number), listing_kind);
        if (!page) return *failure;
        if (!first) {
            const std::vector<site::Novel> novels = site::parse_listing(*page, base);
            if (!novels.empty()) first = novels.front();
        }
        if (!paged && site::parse_page_count(*page, base) >= 2) paged = category.number;
    }
    if (paged && !read(site::listing_page_address(base, *paged, "2"), listing_kind))
        return *failure;
    if (first) {
        const std::string keyword = keyword_from(first->title);
        if (!keyword.empty() && !read(site::first_results_address(base, keyword), results_kind))
            return *failure;
        if (!read(site::post_page_address(*first), post_kind)) return *failure;
        if (!read(site::download_page_address(base, first->id), download_kind)) return *failure;
    }

    const std::vector<Broken> broken = broken_needs(pages);
    if (json) {
        print_json_report(base, pages, broken);
    } else {
        print_plain_report(pages, broken, first.has_value());
    }
    return broken.empty() ? success : not_there;
}
}  // namespace

Command check_site_command() {
    return {"check-site",
            "Check that the site's pages still show what the program reads in them",
            {},
            [](Context& context) { return check_site(context.reader, context.options.json); }};
}

}  // namespace lorevane::cli
