#include "site/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "demo/site_routes.h"
#include "program_version.h"
#include "site/listing.h"
#include "site/search_results.h"
#include "site/site_patterns.h"
#include "site/version_page.h"
#include "support/demo_site_environment.h"
#include "support/hostile_listing.h"
#include "support/scripted_server.h"
#include "text/gbk_text.h"

// The site reader on the demo site's pages and on the replies a test scripts.
namespace lorevane::site {
namespace {

using text::gbk;
using text::to_utf8;

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { site.clear_request_log(); }

    // The request targets the site saw since the last call.
    std::vector<std::string> fetched() { return testing::take_request_targets(site); }

    demo::DemoSite& site = testing::demo_site();
    net::Session session;
    Reader reader{session, site.base_url()};
};

// A novel as the reader gives it, in UTF-8, against the demo site's own.
void expect_novel(const Novel& read, const demo::Novel& novel, const std::string& base,
                  const std::string& line_end) {
    SCOPED_TRACE(novel.id);
    EXPECT_EQ(read.id, std::to_string(novel.id));
    EXPECT_EQ(read.link_prefix, base + "/post/");
    EXPECT_EQ(to_utf8(read.title), novel.title);
    EXPECT_EQ(to_utf8(read.author), novel.author);
    EXPECT_EQ(to_utf8(read.size), novel.size + line_end);
    EXPECT_EQ(to_utf8(read.publisher), novel.publisher);
    EXPECT_EQ(to_utf8(read.time), novel.time);
    if (line_end.empty()) {
        EXPECT_EQ(to_utf8(read.synopsis), novel.synopsis);
    }
}

// Every category in its pagination and charset: the page count, and the novels of its first and
// last pages with every field. A title line with a note (《A》(B)作者：C) gives title and author
// alone; on the CR LF pages the size runs up to the line feed and keeps the CR.
TEST_F(ReaderTest, ListingPagesOfEveryCategory) {
    for (const demo::Category& category : demo::categories()) {
        SCOPED_TRACE(category.number);
        const std::string line_end = category.charset == demo::PageCharset::utf8_crlf ? "\r" : "";
        const PageCount count =
            reader.page_count(category_address(site.base_url(), category.number));
        EXPECT_EQ(count.pages, category.page_count);
        EXPECT_FALSE(count.answer.failure);
        for (const int page : {1, category.page_count}) {
            const ListingPage listing = reader.listing_page(
                listing_page_address(site.base_url(), category.number, std::to_string(page)));
            EXPECT_FALSE(listing.answer.failure);
            ASSERT_EQ(listing.novels.size(), static_cast<size_t>(demo::novels_per_page));
            for (int i = 0; i < demo::novels_per_page; ++i) {
                expect_novel(listing.novels[static_cast<size_t>(i)],
                             *demo::novel_at(category, (page - 1) * demo::novels_per_page + i),
                             site.base_url(), line_end);
            }
        }
    }
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{"/sort/23", "/sort/23/page/1", "/sort/23/page/150",
                                        "/sort/25", "/sort/25/page/1", "/sort/25/page/12",
                                        "/sort/26", "/sort/26/page/1", "/sort/26/page/9",
                                        "/sort/27", "/sort/27/page/1", "/sort/27/page/6",
                                        "/sort/28", "/sort/28/page/1", "/sort/28/page/5",
                                        "/sort/29", "/sort/29/page/1", "/sort/29/page/4",
                                        "/sort/55", "/sort/55/page/1", "/sort/55/page/7"}));
}

TEST(PageCountTest, PagersTheSiteNeverServes) {
    const std::string base = "http://127.0.0.1:8790";
    struct Case {
        std::string pager;
        long long pages;
    };
    const Case cases[] = {
        {"</em> <a href=\"" + base + "/sort/23/page/150\" title=\"尾页\">", 150},
        // The dots of the base address are not escaped in the pattern: they match any character.
        {"</em> <a href=\"http://127x0x0x1:8790/sort/23/page/3\" title=\"尾页\">", 3},
        // A page that claims more pages than anyone could page through is cut short.
        {"</em> <a href=\"" + base + "/sort/23/page/99999999999\" title=\"尾页\">", max_pages},
        // Without a last-page link, the first page link set off by two blanks.
        {"</a>  <a href=\"" + base + "/sort/27/page/6\">6</a> </div>", 6},
        {"<p>no pager</p>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pager);
        EXPECT_EQ(parse_page_count(gbk(c.pager), base), c.pages);
    }
}

// The search walks its results pages as the window's search does: the first address for the
// page count, then every results page, or the first address once more when it has no pager.
TEST_F(ReaderTest, SearchWalksEveryResultsPage) {
    struct Case {
        std::string keyword;  // UTF-8
        int kind;
        std::vector<std::string> fetched;  // after the site's own escaping of the keyword
        long long pages_read;
        size_t novels;
    };
    const std::string author = "%E4%BA%91%E5%A4%96%E5%AE%A2";  // 云外客
    const std::string title = "%E6%98%9F%E6%A7%8E";            // 星槎
    const Case cases[] = {
        {"云外客",
         title_or_author,
         {"/index.php?keyword=" + author, "/?keyword=" + author + "&page=1",
          "/?keyword=" + author + "&page=2", "/?keyword=" + author + "&page=3"},
         3,
         23},
        {"云外客", title_only, {}, 3, 0},
        {"星槎", title_only, {"/index.php?keyword=" + title, "/index.php?keyword=" + title}, 1, 4},
        {"无此书名", title_or_author, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword + " kind " + std::to_string(c.kind));
        const Search search = reader.search(gbk(c.keyword), c.kind);
        const std::vector<std::string> targets = fetched();
        if (!c.fetched.empty()) {
            EXPECT_EQ(targets, c.fetched);
        }
        EXPECT_EQ(search.pages_read, c.pages_read);
        EXPECT_TRUE(search.first_page_read);
        EXPECT_FALSE(search.failure);
        ASSERT_EQ(search.novels.size(), c.novels);
        const std::vector<demo::Novel> expected = demo::search(c.keyword);
        for (size_t i = 0; i < search.novels.size(); ++i) {
            expect_novel(search.novels[i], expected[i], site.base_url(), "");
        }
    }
    EXPECT_EQ(reader.search("", title_or_author).pages_read, 0);
    EXPECT_TRUE(fetched().empty());
}

// A caller that fills a list as the results come is told of each results page as it is read,
// every result on it, before the walk asks whether to go on; a no there ends the walk.
TEST_F(ReaderTest, SearchTellsEachResultsPageBeforeAskingToGoOn) {
    struct Case {
        std::string keyword;       // UTF-8
        int stop_after;            // the pages told before keep_going says no; 0: it never does
        std::vector<size_t> told;  // results on each page told
        long long requests;
    };
    const Case cases[] = {
        {"云外客", 0, {10, 10, 3}, 4},
        {"云外客", 2, {10, 10}, 3},
        {"云外客", 1, {10}, 2},
        {"星槎", 0, {4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword + " stop after " + std::to_string(c.stop_after));
        std::vector<size_t> told;
        const Search search = reader.search(
            gbk(c.keyword), title_or_author,
            [&] { return c.stop_after == 0 || static_cast<int>(told.size()) < c.stop_after; },
            [&](const ResultsPage& page) { told.push_back(page.novels.size()); });
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(search.pages_read, static_cast<long long>(c.told.size()));
        EXPECT_EQ(static_cast<long long>(fetched().size()), c.requests);
    }
}

TEST_F(ReaderTest, PostPagesCoversAndDownloadPages) {
    struct Case {
        int id;
        std::optional<std::string> cover;  // the cover's path on the site
    };
    const Case cases[] = {
        {230001, "/covers/230001.png"},
        {230002, "/covers/230002.jpg"},
        {230003, "/covers/230003.png"},  // both shapes: the first wins
        {230004, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PostPage post = reader.post_page(site.base_url() + "/post/" + std::to_string(c.id));
        EXPECT_FALSE(post.answer.failure);
        if (!c.cover) {
            EXPECT_FALSE(post.cover_address);
            continue;
        }
        ASSERT_TRUE(post.cover_address);
        EXPECT_EQ(*post.cover_address, site.base_url() + *c.cover);
        const text::Bytes picture = reader.cover_picture(*post.cover_address);
        ASSERT_GT(picture.size(), 8u);
        EXPECT_TRUE(picture[0] == 0x89 || picture[0] == 0xFF);
    }

    const demo::Novel novel = *demo::find_novel(230001);
    EXPECT_EQ(to_utf8(reader.download_page("230001").address),
              site.base_url() + demo::archive_path(novel));
    // Only the first link: no pair, no address, but the page came back.
    const DownloadPage single = reader.download_page(std::to_string(demo::single_link_id));
    EXPECT_TRUE(single.address.empty());
    EXPECT_FALSE(single.answer.page_empty);
}

// How often each pattern matches each kind of page, counted over the whole page: a listing
// with its last-page link (whose "下一页" link the page-link pattern matches too) and one with
// page links only, a first results page, post pages with both cover shapes and with none, a
// download page with its pair of links and one with the first alone, the version page.
TEST_F(ReaderTest, PatternCountsOnEachKindOfPage) {
    using enum SitePattern;
    const std::string& base = site.base_url();
    struct Case {
        std::string address;
        std::vector<SitePattern> patterns;
        std::vector<int> matches;
    };
    const Case cases[] = {
        {base + "/sort/23", {last_page, page_link, listing}, {1, 1, demo::novels_per_page}},
        {base + "/sort/27", {last_page, page_link, listing}, {0, 1, demo::novels_per_page}},
        {first_results_address(base, gbk("云外客")),
         {results_last_page, result},
         {1, demo::results_per_page}},
        {base + "/post/230003", {cover, cover_link}, {1, 1}},
        {base + "/post/230004", {cover, cover_link}, {0, 0}},
        {base + "/download.php?id=230001", {download_link}, {1}},
        {base + "/download.php?id=" + std::to_string(demo::single_link_id), {download_link}, {0}},
        {base + "/releases", {version}, {static_cast<int>(std::size(demo::released_versions))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const PatternCounts counts = reader.pattern_counts(c.address, c.patterns);
        EXPECT_EQ(counts.matches, c.matches);
        EXPECT_FALSE(counts.answer.failure);
        EXPECT_FALSE(counts.text.empty());
    }
}

TEST_F(ReaderTest, VersionPageListsTheReleasedVersionsInPageOrder) {
    const VersionPage page = reader.version_page(site.base_url() + "/releases");
    EXPECT_EQ(page.listed, (std::vector<double>{program_version, 1.06, 1.05, 1.0}));
    EXPECT_FALSE(newer_version(page.listed, program_version));
}

TEST(NewerVersionTest, LargestListedVersionWhenItIsNewerByMoreThanTheThreshold) {
    struct Case {
        std::vector<double> listed;
        std::optional<double> newer;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{1.07}, std::nullopt},
        {{1.07, 1.08}, 1.08},
        {{1.08, 1.07}, 1.08},
        {{1.1, 1.08, 1.07}, 1.1},
        {{1.07, 1.1, 1.08}, 1.1},
        {{1.06, 0}, std::nullopt},
        {{1.07 + 0.00000005}, std::nullopt},
        {{1.07 + 0.0000002}, 1.07 + 0.0000002},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newer_version(c.listed, 1.07), c.newer) << ::testing::PrintToString(c.listed);
    }
}

// Every kind of page, read from a port where nothing listens and from a site that answers with
// pages that hold nothing the patterns read: the first could not be reached, the second said
// nothing matches, with the status it answered. An empty page is no failure either.
TEST(ReaderAnswerTest, UnreachableIsToldFromNothingMatching) {
    struct Kind {
        const char* name;
        std::function<Answer(const Reader&, const std::string& base)> read;
    };
    const Kind kinds[] = {
        {"page count",
         [](const Reader& r, const std::string& b) { return r.page_count(b + "/sort/23").answer; }},
        {"listing",
         [](const Reader& r, const std::string& b) {
             return r.listing_page(b + "/sort/23/page/1").answer;
         }},
        {"results count",
         [](const Reader& r, const std::string& b) {
             return r.results_page_count(first_results_address(b, "x")).answer;
         }},
        {"results",
         [](const Reader& r, const std::string& b) {
             return r.results_page(results_page_address(b, "x", 1)).answer;
         }},
        {"post page",
         [](const Reader& r, const std::string& b) { return r.post_page(b + "/post/1").answer; }},
        {"download page",
         [](const Reader& r, const std::string&) { return r.download_page("1").answer; }},
        {"version page",
         [](const Reader& r, const std::string& b) {
             return r.version_page(b + "/releases").answer;
         }},
    };
    struct Site {
        const char* name;
        std::optional<testing::Reply> reply;  // none: nothing listens
        bool unreachable;
        bool page_empty;
        int status;
        std::string status_text;
    };
    const Site sites[] = {
        {"closed port", std::nullopt, true, true, 0, ""},
        {"page without entries",
         testing::http_reply("HTTP/1.1 200 OK", {}, "<html>nothing listed</html>"), false, false,
         200, "200 OK"},
        {"error page",
         testing::http_reply("HTTP/1.1 500 Internal Server Error", {}, "<html>broken</html>"),
         false, false, 500, "500 Internal Server Error"},
        {"page of a client error",
         testing::http_reply("HTTP/1.1 414 URI Too Long", {}, "<html>too long</html>"), false,
         false, 414, "414 URI Too Long"},
        {"empty page", testing::http_reply("HTTP/1.1 200 OK", {}, ""), false, true, 200, "200 OK"},
    };
    for (const Site& s : sites) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(s.name) + ", " + kind.name);
            testing::ScriptedServer server;
            const std::string base =
                s.reply ? server.url("")
                        : "http://127.0.0.1:" + std::to_string(testing::closed_port());
            if (s.reply) server.add_reply(*s.reply);
            net::Session session;
            const Answer answer = kind.read(Reader(session, base), base);
            EXPECT_EQ(answer.unreachable(), s.unreachable);
            EXPECT_EQ(answer.error_text.empty(), !s.unreachable);
            EXPECT_EQ(answer.failure.has_value(), s.unreachable);
            EXPECT_EQ(answer.page_empty, s.page_empty);
            EXPECT_EQ(answer.status, s.status);
            EXPECT_EQ(answer.status_text, s.status_text);
            EXPECT_EQ(answer.error_status(), s.status >= 400);
        }
    }

    net::Session session;
    const Reader closed(session, "http://127.0.0.1:" + std::to_string(testing::closed_port()));
    const Search search = closed.search(gbk("星槎"), title_or_author);
    EXPECT_FALSE(search.first_page_read);
    EXPECT_EQ(search.pages_read, 0);
    EXPECT_TRUE(search.failure);
    EXPECT_NE(search.error_text, "");
}

// A search whose results pages 2 and 3 come back with error statuses keeps the results of page 1
// and names the first of them, so that a caller can tell that the search is not whole.
TEST(ReaderAnswerTest, SearchNamesTheFirstResultsPageWithAnErrorStatus) {
    testing::ScriptedServer server;
    const std::string base = server.url("");
    server.set_handler([&base](const std::string& request) {
        const std::string target = text::text_between(request, "GET ", " HTTP/1.1");
        if (target.ends_with("&page=2")) {
            return testing::http_reply("HTTP/1.1 500 Internal Server Error", {}, "<p>broken</p>");
        }
        if (target.ends_with("&page=3")) {
            return testing::http_reply("HTTP/1.1 404 Not Found", {}, "<p>gone</p>");
        }
        return testing::http_reply("HTTP/1.1 200 OK", {}, demo::answer(base, target).body);
    });
    net::Session session;
    const Search search = Reader(session, base).search(gbk("云外客"), author_only);
    EXPECT_EQ(search.pages_read, 3);
    EXPECT_FALSE(search.failure);
    EXPECT_FALSE(search.novels.empty());
    EXPECT_EQ(search.error_status_address, results_page_address(base, gbk("云外客"), 2));
    EXPECT_EQ(search.error_status_answer.status, 500);
    EXPECT_EQ(search.error_status_answer.status_text, "500 Internal Server Error");

    const Search whole =
        Reader(session, testing::demo_site().base_url()).search(gbk("云外客"), author_only);
    EXPECT_EQ(whole.error_status_address, "");
    EXPECT_EQ(whole.error_status_answer.status, 0);
}

// The reader's one point of contact with whoever waits on it: a keep_going that says no
// abandons a long match, which then yields nothing.
TEST(ReaderKeepGoingTest, NoAbandonsTheMatch) {
    const std::string base = "http://127.0.0.1:8790";
    const std::string page =
        testing::hostile_text(base, testing::HostileShape::unfinished_entries, 8 * 1024 * 1024) +
        demo::listing_page(base, *demo::find_category(23), 1).body;
    int asked = 0;
    EXPECT_TRUE(parse_listing(page, base, [&asked] {
                    ++asked;
                    return false;
                }).empty());
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace lorevane::site
