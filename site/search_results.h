#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/keep_going.h"
#include "site/novel.h"

// The site's search: its results pages, and which results a search keeps. Texts are GBK.
namespace lorevane::site {

// Where the keyword must occur for a result to be kept; any other kind keeps nothing.
enum SearchKind { title_or_author = 0, title_only = 1, author_only = 2 };

// Whether a result with this title and author is kept by a search of `kind` for `keyword`: a
// case-sensitive search for the keyword, character by character.
bool result_wanted(int kind, const std::string& keyword, const std::string& title,
                   const std::string& author);

// The first results page, which also tells how many there are, and results page `page`. The
// keyword goes in as typed, only the characters that would end or change the query escaped.
std::string first_results_address(const std::string& site_base_url, const std::string& keyword);
std::string results_page_address(const std::string& site_base_url, const std::string& keyword,
                                 long long page);

// The number of results pages the first results page links to (kept between 0 and max_pages);
// none when it has no last-page link, which means one page of results or none.
std::optional<long long> parse_results_page_count(const std::string& page,
                                                  const KeepGoing& keep_going = {});

// Every result of a results page, in page order, kept or not.
std::vector<Novel> parse_results(const std::string& page, const std::string& site_base_url,
                                 const KeepGoing& keep_going = {});

}  // namespace lorevane::site
