#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/page_fetch.h"
#include "net/request_failure.h"
#include "net/session.h"
#include "site/keep_going.h"
#include "site/novel.h"
#include "site/site_patterns.h"
#include "text/gbk_text.h"

// The novel site as data: each call fetches what it needs and reads it with the site's patterns
// into a typed result that says whether the site answered. Texts are GBK. A `keep_going` is
// asked while a page is matched (see KeepGoing); without one every match runs to its end.
namespace lorevane::site {

// How a request went.
struct Answer {
    // The numbered failure; after a body that broke off (713) the part that came was read.
    std::optional<net::RequestFailure> failure;
    bool page_empty = true;  // no page text: the request failed, or the site sent none
    std::string error_text;  // libcurl's own words on the failure; empty without one
    // The response's HTTP status and its status line without the version ("404 Not Found");
    // 0 and empty when no response was read.
    int status = 0;
    std::string status_text;

    // No page came back at all: the site could not be reached, or did not answer in time.
    bool unreachable() const { return failure.has_value() && page_empty; }
    // The site answered with an HTTP error status: its page, if any, is about the error.
    bool error_status() const { return status >= 400; }
};

struct PageCount {
    long long pages = 0;
    Answer answer;
};

struct ListingPage {
    std::vector<Novel> novels;
    Answer answer;
    // The category's page count as the page's last-page link gives it; none without that link.
    std::optional<long long> last_page;
};

struct ResultsPageCount {
    std::optional<long long> pages;  // none: the page has no last-page link
    Answer answer;
};

struct ResultsPage {
    std::vector<Novel> novels;  // every result of the page, kept by the search or not
    Answer answer;
};

struct Search {
    std::vector<Novel> novels;  // the results the search keeps, in the order of the pages
    long long pages_read = 0;   // results pages that came back
    double elapsed_seconds = 0;
    bool first_page_read = false;  // the first results address came back when first asked
    // The first failure met; with pages_read 0 and a failure, the site could not be reached.
    std::optional<net::RequestFailure> failure;
    std::string error_text;  // the first failure's, in libcurl's words where libcurl said
    // The first results page answered with an HTTP error status, and its address; empty when
    // none was.
    std::string error_status_address;
    Answer error_status_answer;
};

struct PostPage {
    std::optional<std::string> cover_address;  // none: the page shows no cover
    Answer answer;
};

struct DownloadPage {
    std::string address;  // the first download link; empty when the page has no pair of links
    Answer answer;
};

struct VersionPage {
    std::vector<double> listed;  // in page order
    Answer answer;
};

struct PatternCounts {
    std::vector<int> matches;  // how often each pattern asked for matched, in the order asked
    std::string text;          // the page as read, for reading it further
    Answer answer;
};

class Reader {
  public:
    // Every request goes through `session`, which must outlive the reader. `site_base_url`: the
    // site's scheme and host without a trailing "/".
    Reader(net::Session& session, std::string site_base_url);

    const std::string& site_base_url() const { return site_base_url_; }

    // A millisecond counter for the search's elapsed time; steady clock by default.
    void set_clock(std::function<double()> milliseconds) { clock_ = std::move(milliseconds); }

    // The page count of the category listing page at `address`.
    PageCount page_count(const std::string& address, const KeepGoing& keep_going = {}) const;
    // The novels of the listing page at `address`.
    ListingPage listing_page(const std::string& address, const KeepGoing& keep_going = {}) const;

    // The building blocks of a search: the first results page read for its page count, and one
    // results page read for its results.
    ResultsPageCount results_page_count(const std::string& first_address,
                                        const KeepGoing& keep_going = {}) const;
    ResultsPage results_page(const std::string& address, const KeepGoing& keep_going = {}) const;
    // Told of each results page of a search as it is read, with every result on it, kept by the
    // search or not.
    using ResultsPageRead = std::function<void(const ResultsPage& page)>;
    // A whole search for `keyword`: the first results address fetched for the page count, then
    // results pages 1 to that count, or the first address once more when it has none; results
    // kept by `kind` (see result_wanted). `page_read` is told of each results page as it comes;
    // keep_going is also asked after the page count and after every results page, and false
    // ends the walk there. An empty keyword fetches nothing. With `page_keyword`, the address of
    // each results page takes the keyword it gives when that page is asked for (the window's box,
    // which the user may edit meanwhile), instead of `keyword`.
    using PageKeyword = std::function<std::string()>;
    Search search(const std::string& keyword, int kind, const KeepGoing& keep_going = {},
                  const ResultsPageRead& page_read = {},
                  const PageKeyword& page_keyword = {}) const;

    // The post page at `address` (see post_page_address) and its cover's address.
    PostPage post_page(const std::string& address, const KeepGoing& keep_going = {}) const;
    // The picture at `address`, bounded in size and time; empty bytes when it cannot be fetched.
    text::Bytes cover_picture(const std::string& address) const;
    // The picture that the post page of the novel with id `novel_id` shows, as cover_picture
    // fetches it; empty bytes when the page shows none or either cannot be fetched.
    text::Bytes novel_cover(const std::string& novel_id) const;

    // The download page of the novel with id `novel_id` and its download address.
    DownloadPage download_page(const std::string& novel_id, const KeepGoing& keep_going = {}) const;

    // The versions listed on the version page at `address`.
    VersionPage version_page(const std::string& address, const KeepGoing& keep_going = {}) const;

    // How often each of `patterns` matches the page at `address`, each run over the whole page
    // as the reading above runs it: for a check of the site's markup.
    PatternCounts pattern_counts(const std::string& address, std::span<const SitePattern> patterns,
                                 const KeepGoing& keep_going = {}) const;

  private:
    // Every page and every picture the reader reads comes through these two.
    net::FetchedPage fetch(const std::string& url) const;
    text::Bytes fetch_picture(const std::string& url) const;

    net::Session& session_;
    std::string site_base_url_;
    std::function<double()> clock_;
};

// How the request for `page` went.
Answer answer_of(const net::FetchedPage& page);

// A steady millisecond counter.
double steady_milliseconds();

}  // namespace lorevane::site
