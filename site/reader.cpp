/*
 * Reader fetches each page through its one session and reads it with the parse routines of the
 * listing, results, post, download and version pages. Every parsed value is paired with an Answer
 * made by answer_of. search strings these together: it asks the first results page for a page
 * count and walks the pages that count gives. Along the way it keeps the results that
 * result_wanted accepts and records the first failure and the first HTTP error status it meets.
 * The clock only times a search.
 */
#include "site/reader.h"

#include <chrono>
#include <utility>

#include "net/picture_fetch.h"
#include "pattern/regex_object.h"
#include "site/download_page.h"
#include "site/listing.h"
#include "site/post_page.h"
#include "site/search_results.h"
#include "site/version_page.h"

namespace lorevane::site {

Answer answer_of(const net::FetchedPage& page) {
    // page_empty follows the text alone, so a failure that still brought part of a page is not
    // unreachable.
    return {page.failure, page.text.empty(), page.error_text, page.status, page.status_text};
}

double steady_milliseconds() {
    using namespace std::chrono;
    // A steady clock, so a search's elapsed time cannot jump when the wall clock is set.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Reader::Reader(net::Session& session, std::string site_base_url)
    : session_(session), site_base_url_(std::move(site_base_url)), clock_(steady_milliseconds) {}

net::FetchedPage Reader::fetch(const std::string& url) const {
    return net::fetch_page(session_, url);
}

text::Bytes Reader::fetch_picture(const std::string& url) const {
    return net::fetch_picture(session_, url);
}

PageCount Reader::page_count(const std::string& address, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(address);
    return {parse_page_count(page.text, site_base_url_, keep_going), answer_of(page)};
}

ListingPage Reader::listing_page(const std::string& address, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(address);
    // The same text is read twice: once for its novels and once for its last-page link.
    return {parse_listing(page.text, site_base_url_, keep_going), answer_of(page),
            parse_last_page(page.text, site_base_url_, keep_going)};
}

ResultsPageCount Reader::results_page_count(const std::string& first_address,
                                            const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(first_address);
    return {parse_results_page_count(page.text, keep_going), answer_of(page)};
}

ResultsPage Reader::results_page(const std::string& address, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(address);
    return {parse_results(page.text, site_base_url_, keep_going), answer_of(page)};
}

Search Reader::search(const std::string& keyword, int kind, const KeepGoing& keep_going,
                      const ResultsPageRead& page_read, const PageKeyword& page_keyword) const {
    Search search;
    // Nothing is fetched: pages_read stays 0 and first_page_read false.
    if (keyword.empty()) return search;
    const double start = clock_();
    // Keeps only the first error-status address and the first failure; later ones are ignored, so
    // error_text always belongs to failure.
    const auto note = [&search](const std::string& address, const Answer& answer) {
        if (answer.error_status() && search.error_status_address.empty()) {
            search.error_status_address = address;
            search.error_status_answer = answer;
        }
        if (search.failure || !answer.failure) return;
        search.failure = answer.failure;
        search.error_text = answer.error_text;
    };
    // An empty keep_going means go on.
    const auto go_on = [&keep_going] { return !keep_going || keep_going(); };
    const auto read = [&](const std::string& address) {
        const ResultsPage page = results_page(address, keep_going);
        note(address, page.answer);
        // A page that broke off but brought text counts as read.
        if (!page.answer.unreachable()) ++search.pages_read;
        for (const Novel& novel : page.novels) {
            // Results are kept by `keyword` even when page_keyword supplied the page's address.
            if (result_wanted(kind, keyword, novel.title, novel.author)) {
                search.novels.push_back(novel);
            }
        }
        if (page_read) page_read(page);
    };

    const std::string first_address = first_results_address(site_base_url_, keyword);
    // The first results page is fetched twice when it has no last-page link: once for the page
    // count and once as the one page of results, so that every results page is read by one
    // routine; the site sees the requests it always has from the program.
    const ResultsPageCount count = results_page_count(first_address, keep_going);
    note(first_address, count.answer);
    search.first_page_read = !count.answer.unreachable();
    if (go_on()) {
        // No last-page link: the first address is read as the only results page. A count of 0
        // reads nothing.
        if (!count.pages) {
            read(first_address);
        } else {
            // Example: a count of 3 fetches pages 1, 2 and 3; if keep_going says false after page
            // 2, page 3 is never fetched. The count is at most max_pages.
            for (long long n = 1; n <= *count.pages; ++n) {
                read(results_page_address(site_base_url_, page_keyword ? page_keyword() : keyword,
                                          n));
                if (!go_on()) break;
            }
        }
    }
    // Milliseconds to seconds: 2500 gives 2.5.
    search.elapsed_seconds = (clock_() - start) / 1000;
    return search;
}

PostPage Reader::post_page(const std::string& address, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(address);
    return {parse_cover_address(page.text, keep_going), answer_of(page)};
}

text::Bytes Reader::cover_picture(const std::string& address) const {
    return fetch_picture(address);
}

text::Bytes Reader::novel_cover(const std::string& novel_id) const {
    // No keep_going: the post page is matched to its end.
    const PostPage page = post_page(post_page_address(site_base_url_, novel_id));
    if (!page.cover_address) return {};
    return cover_picture(*page.cover_address);
}

DownloadPage Reader::download_page(const std::string& novel_id, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(download_page_address(site_base_url_, novel_id));
    return {parse_download_address(page.text, keep_going), answer_of(page)};
}

VersionPage Reader::version_page(const std::string& address, const KeepGoing& keep_going) const {
    const net::FetchedPage page = fetch(address);
    return {parse_versions(page.text, keep_going), answer_of(page)};
}

PatternCounts Reader::pattern_counts(const std::string& address,
                                     std::span<const SitePattern> patterns,
                                     const KeepGoing& keep_going) const {
    // Not const: its text is moved into the result.
    net::FetchedPage page = fetch(address);
    std::vector<int> matches;
    for (const SitePattern pattern : patterns) {
        pattern::RegexObject regex;
        regex.set_keep_going(keep_going);
        regex.create(pattern_text(pattern, site_base_url_), page.text);
        matches.push_back(regex.match_count());
    }
    // Built before the move, since answer_of reads whether page.text is empty.
    Answer answer = answer_of(page);
    return {std::move(matches), std::move(page.text), std::move(answer)};
}

}  // namespace lorevane::site
