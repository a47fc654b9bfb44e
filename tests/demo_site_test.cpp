// The demo site is the fixture of every catalogue test, so this checks its pages with the
// program's own patterns: 15 novels per listing page, page counts from either pager shape,
// search results and their last-page link, both cover shapes, and the charsets.
//
// Search keywords the other tests can rely on (see demo/site_catalogue.h):
//   "云外客"   an author with 23 novels: three result pages (10, 10, 3);
//   "星槎"     four titles: one result page;
//   "nova"     found by the site in "星槎Nova号" only because the site ignores case;
//   "无此书名" nothing.
#include "demo/demo_site.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "net/response.h"
#include "pattern/regex_object.h"
#include "program_version.h"
#include "site/site_patterns.h"
#include "support/demo_site_environment.h"
#include "text/gbk_text.h"

namespace {

using lorevane::demo::Category;
using lorevane::demo::DemoSite;
using lorevane::demo::Pagination;
using lorevane::pattern::RegexObject;
using lorevane::text::gbk;
using namespace lorevane::site;

struct Page {
    int status = 0;
    std::string raw;
    std::string text;  // GBK, as the program's response step makes it

    bool declares(const std::string& charset) const {
        return raw.find("charset=" + charset + "\"") != std::string::npos;
    }
};

class DemoSiteTest : public testing::Test {
  protected:
    void SetUp() override { site().clear_request_log(); }

    static DemoSite& site() { return lorevane::testing::demo_site(); }
    static std::string base() { return site().base_url(); }

    static Page fetch(const std::string& target) {
        httplib::Client client("127.0.0.1", site().port());
        client.set_url_encode(false);
        Page page;
        const httplib::Result result = client.Get(target);
        if (!result) return page;
        page.status = result->status;
        page.raw = result->body;
        lorevane::net::Session session;
        page.text = lorevane::net::page_text(
            session, lorevane::text::Bytes(page.raw.begin(), page.raw.end()));
        return page;
    }

    static int count(const std::string& pattern, const std::string& text) {
        RegexObject regex;
        EXPECT_TRUE(regex.create(pattern, text));
        return regex.match_count();
    }
};

// Every category: the first listing page (both addresses), the last one, the declared
// charset and line ends, and the page count read the way the program reads it.
TEST_F(DemoSiteTest, ListingPagesHoldFifteenNovelsAndTheirPageCount) {
    for (const Category& category : lorevane::demo::categories()) {
        SCOPED_TRACE(category.number);
        const std::string sort = "/sort/" + std::to_string(category.number);
        const Page first = fetch(sort);
        ASSERT_EQ(first.status, 200);
        EXPECT_EQ(fetch(sort + "/page/1").raw, first.raw);

        const bool utf8 = category.charset == lorevane::demo::PageCharset::utf8_crlf;
        EXPECT_TRUE(first.declares(utf8 ? "utf-8" : "gbk"));
        EXPECT_EQ(first.raw.find("\r\n") != std::string::npos, utf8);
        if (utf8) {
            EXPECT_EQ(first.raw.find("\r\n"), first.raw.find('\n') - 1);
        }

        RegexObject pager;
        pager.create(last_page_pattern(base()), first.text);
        if (category.pagination == Pagination::last_page_link) {
            ASSERT_EQ(pager.match_count(), 1);
        } else {
            EXPECT_EQ(pager.match_count(), 0);
            pager.create(page_link_pattern(base()), first.text);
        }
        EXPECT_EQ(pager.submatch_text(1, 1), std::to_string(category.number));
        EXPECT_EQ(pager.submatch_text(1, 2), std::to_string(category.page_count));

        const std::string last_page = sort + "/page/" + std::to_string(category.page_count);
        for (const std::string& target : {sort, last_page}) {
            const Page page = target == sort ? first : fetch(target);
            RegexObject listing;
            listing.create(listing_pattern(base()), page.text);
            ASSERT_EQ(listing.match_count(), 15) << target;
            EXPECT_EQ(count(result_pattern(base()), page.text), 15) << target;
            for (int i = 1; i <= 15; ++i) {
                EXPECT_EQ(listing.submatch_text(i, 1), base() + "/post/");
                const std::string size = listing.submatch_text(i, 6);
                // With CR LF line ends the size, read up to LF, keeps the CR.
                EXPECT_EQ(!size.empty() && size.back() == '\r', utf8);
            }
        }
        EXPECT_EQ(fetch(sort + "/page/" + std::to_string(category.page_count + 1)).status, 404);
    }
}

// The novel rows of the program come out with the title line split as it expects and the
// synopsis keeping its entities, blanks and line break.
TEST_F(DemoSiteTest, ListingGroupsHoldTheNovel) {
    RegexObject listing;
    listing.create(listing_pattern(base()), fetch("/sort/23").text);
    ASSERT_EQ(listing.match_count(), 15);
    EXPECT_EQ(listing.submatch_text(3, 2), "230003");
    EXPECT_EQ(listing.submatch_text(3, 3), gbk("星槎酒馆"));
    EXPECT_EQ(listing.submatch_text(3, 4), gbk("[精校]"));
    EXPECT_EQ(listing.submatch_text(3, 5), gbk(lorevane::demo::find_novel(230003)->author));
    const std::string synopsis = listing.submatch_text(1, 7);
    EXPECT_EQ(synopsis.rfind("&nbsp;&nbsp;&nbsp;&nbsp;", 0), 0u);
    EXPECT_NE(synopsis.find(gbk("\u3000")), std::string::npos);
    EXPECT_NE(synopsis.find(' '), std::string::npos);
    EXPECT_NE(synopsis.find('\n'), std::string::npos);
    const auto first = lorevane::demo::find_novel(230001);
    EXPECT_EQ(listing.submatch_text(1, 6), first->size);
    EXPECT_EQ(listing.submatch_text(1, 8), gbk(first->publisher));
    EXPECT_EQ(listing.submatch_text(1, 9), first->time);
}

struct SearchCase {
    const char* keyword;  // UTF-8
    const char* escaped;  // as the program sends it
    int pages;            // 1: no last-page link on the first results page
    int results_on_last_page;
};

TEST_F(DemoSiteTest, SearchPagesCarryResultsAndTheirLastPageLink) {
    const SearchCase cases[] = {
        {"云外客", "%E4%BA%91%E5%A4%96%E5%AE%A2", 3, 3},
        {"星槎", "%E6%98%9F%E6%A7%8E", 1, 4},
        {"nova", "nova", 1, 1},
        {"无此书名", "%E6%97%A0%E6%AD%A4%E4%B9%A6%E5%90%8D", 1, 0},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.keyword);
        const Page first = fetch(std::string("/index.php?keyword=") + c.escaped);
        ASSERT_EQ(first.status, 200);
        EXPECT_TRUE(first.declares("gbk"));
        RegexObject pager;
        pager.create(results_last_page_pattern(), first.text);
        if (c.pages > 1) {
            ASSERT_EQ(pager.match_count(), 1);
            EXPECT_EQ(pager.submatch_text(1, 1), base() + "/?keyword=" + c.escaped);
            EXPECT_EQ(pager.submatch_text(1, 2), std::to_string(c.pages));
        } else {
            EXPECT_EQ(pager.match_count(), 0);
        }
        for (int n = 1; n <= c.pages; ++n) {
            const Page page =
                fetch(std::string("/?keyword=") + c.escaped + "&page=" + std::to_string(n));
            RegexObject results;
            results.create(result_pattern(base()), page.text);
            ASSERT_EQ(results.match_count(), n < c.pages ? 10 : c.results_on_last_page);
            if (n == 1) {
                EXPECT_EQ(count(result_pattern(base()), first.text), results.match_count());
            }
            for (int i = 1; i <= results.match_count(); ++i) {
                ASSERT_EQ(results.submatch_count(), 16);
                // The site's search ignores the case of ASCII letters.
                const std::string title = results.submatch_text(i, 3);
                const std::string author = results.submatch_text(i, 5);
                EXPECT_TRUE(lorevane::text::contains(title, gbk(c.keyword), true) ||
                            lorevane::text::contains(author, gbk(c.keyword), true))
                    << lorevane::text::to_utf8(title) << " / " << lorevane::text::to_utf8(author);
                EXPECT_EQ(results.submatch_text(i, 1), base() + "/post/");
                EXPECT_EQ(results.submatch_text(i, 16),
                          base() + "/post/" + results.submatch_text(i, 2));
            }
        }
    }
}

struct CoverCase {
    int id;
    const char* address;  // after the base; empty: neither shape
    int pattern;          // the pattern that finds it
    int status;
    const char* magic;  // leading bytes of the picture
    bool cut_short = false;
};

TEST_F(DemoSiteTest, PostPagesShowTheirCoverShapes) {
    using lorevane::demo::broken_cover_id;
    using lorevane::demo::missing_cover_id;
    const CoverCase cases[] = {
        {230001, "/covers/230001.png", 1, 200, "\x89PNG"},
        {230002, "/covers/230002.jpg", 2, 200, "\xFF\xD8"},
        {230003, "/covers/230003.png", 1, 200, "\x89PNG"},  // both shapes: the first wins
        {230004, "", 0, 0, ""},
        {missing_cover_id, "/covers/230005.png", 1, 404, ""},
        {broken_cover_id, "/covers/230009.png", 1, 200, "\x89PNG", true},
        {550002, "/covers/550002.jpg", 2, 200, "\xFF\xD8"},  // a UTF-8 post page
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.id);
        const Page post = fetch("/post/" + std::to_string(c.id));
        ASSERT_EQ(post.status, 200);
        EXPECT_TRUE(post.declares(c.id / 10000 == 55 ? "utf-8" : "gbk"));
        RegexObject cover;
        cover.create(cover_pattern_1(), post.text);
        int found = cover.match_count() != 0 ? 1 : 0;
        if (found == 0) {
            cover.create(cover_pattern_2(), post.text);
            found = cover.match_count() != 0 ? 2 : 0;
        }
        EXPECT_EQ(found, c.pattern);
        if (found == 0) continue;
        EXPECT_EQ(cover.submatch_text(1, 1), base() + c.address);
        const Page picture = fetch(c.address);
        EXPECT_EQ(picture.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(picture.raw.rfind(c.magic, 0), 0u);
            EXPECT_EQ(picture.raw.size() < 100, c.cut_short) << picture.raw.size();
        }
    }
}

// Odd addresses get a page, never a crash, and every request line is logged as it arrived.
TEST_F(DemoSiteTest, OddTargetsAreAnsweredAndLogged) {
    const std::pair<const char*, int> cases[] = {
        {"/nothing", 404},           {"/sort/24", 404},
        {"/sort/23/page/0", 404},    {"/sort/23/page/99999999999999999999", 404},
        {"/sort/23/page/2x", 404},   {"/post/", 404},
        {"/covers/230001.gif", 404}, {"/?keyword=%ZZ%&page=-3", 200},
        {"/?keyword=&page=", 200},   {"/index.php?keyword=%FF%FE%00", 200},
        {"/?page=2", 200},
    };
    for (const auto& [target, status] : cases) {
        EXPECT_EQ(fetch(target).status, status) << target;
    }
    const auto log = site().request_log();
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i], std::string("GET ") + cases[i].first + " HTTP/1.1");
    }
}

// Download pages hold the pair of links in the form the program's pattern reads, except the
// page kept without it; the links lead to real archives, served with byte ranges: stored zips,
// and for a few novels 7z archives, the same bytes on every request.
TEST_F(DemoSiteTest, DownloadPagesLeadToArchivesServedWithRanges) {
    for (const int id : {230001, 550004, lorevane::demo::unsafe_title_id, 230016}) {
        const lorevane::demo::Novel novel = *lorevane::demo::find_novel(id);
        RegexObject links;
        links.create(lorevane::site::download_link_pattern(),
                     fetch("/download.php?id=" + std::to_string(id)).text);
        ASSERT_EQ(links.match_count(), 1) << id;
        EXPECT_EQ(links.submatch_text(1, 1), gbk(base() + lorevane::demo::archive_path(novel)));
        EXPECT_EQ(links.submatch_text(1, 2),
                  gbk(base() + lorevane::demo::archive_path(novel, true)));
    }
    RegexObject none;
    none.create(lorevane::site::download_link_pattern(),
                fetch("/download.php?id=" + std::to_string(lorevane::demo::single_link_id)).text);
    EXPECT_EQ(none.match_count(), 0);
    EXPECT_EQ(fetch("/download.php?id=239999").status, 404);

    // One stored entry: local header, the novel's text, central directory, end record.
    const lorevane::demo::Novel novel = *lorevane::demo::find_novel(230001);
    const std::string zip = fetch("/files/230001/any.zip").raw;
    const std::string text = lorevane::demo::novel_text(novel);
    const auto u32 = [&zip](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
        return value;
    };
    ASSERT_GT(zip.size(), text.size() + 30);
    EXPECT_EQ(u32(0), 0x04034B50u);
    const std::size_t name_length = u32(26) & 0xFFFF;
    EXPECT_EQ(zip.substr(30, name_length), novel.title + ".txt");
    EXPECT_EQ(zip.substr(30 + name_length, text.size()), text);
    EXPECT_EQ(u32(14), crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                             static_cast<uInt>(text.size())));
    EXPECT_EQ(u32(18), text.size());
    EXPECT_EQ(u32(zip.size() - 22), 0x06054B50u);
    EXPECT_EQ(u32(u32(zip.size() - 6)), 0x02014B50u);

    const lorevane::demo::Novel packed = *lorevane::demo::find_novel(230016);
    ASSERT_EQ(lorevane::demo::archive_format(packed), lorevane::demo::ArchiveFormat::seven_zip);
    EXPECT_TRUE(lorevane::demo::archive_path(packed).ends_with(".7z"));
    const Page seven_zip = fetch("/files/230016/any.7z");
    EXPECT_TRUE(seven_zip.raw.starts_with("7z\xBC\xAF\x27\x1C"));
    EXPECT_TRUE(seven_zip.raw == fetch("/mirror/230016/any.7z").raw);
    EXPECT_EQ(fetch("/files/230016/any.zip").status, 404);
    EXPECT_EQ(fetch("/files/230001/any.7z").status, 404);

    // Ranges, and the address as the downloader sends it: every byte escaped.
    httplib::Client client("127.0.0.1", site().port());
    client.set_url_encode(false);
    const std::string size = std::to_string(zip.size());
    const auto tail = client.Get("/files/230001/any.zip", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->get_header_value("Content-Range"),
              "bytes 100-" + std::to_string(zip.size() - 1) + "/" + size);
    EXPECT_EQ(tail->body, zip.substr(100));
    const auto past = client.Get("/mirror/230001/any.zip", {{"Range", "bytes=" + size + "-"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);
    EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */" + size);
    const auto escaped = client.Get("/%66%69%6C%65%73%2F%32%33%30%30%30%31%2F%E4%B9%A6%2E%7A%69%70",
                                    {{"Range", "bytes=0-9"}});
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->status, 206);
    EXPECT_EQ(escaped->body, zip.substr(0, 10));
}

// The version page, read with the program's version pattern: released versions up to the
// program's own, and an offered one above them when the site is started with it.
TEST(DemoSiteVersionPage, ListsReleasedVersionsAndTheOfferedOne) {
    for (const std::string offered : {"", "1.08"}) {
        SCOPED_TRACE(offered);
        DemoSite site;
        site.set_offered_version(offered);
        ASSERT_TRUE(site.start(0));
        httplib::Client client("127.0.0.1", site.port());
        const auto result = client.Get("/releases");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_NE(result->body.find("charset=gbk"), std::string::npos);
        RegexObject regex;
        regex.create(lorevane::site::version_pattern(), result->body);
        std::vector<std::string> listed;
        for (int match = 1; match <= regex.match_count(); ++match) {
            listed.push_back(regex.submatch_text(match, 1));
        }
        std::vector<std::string> expected;
        if (!offered.empty()) expected.push_back(offered);
        for (const std::string_view version : lorevane::demo::released_versions) {
            EXPECT_LE(lorevane::text::number_value(version), lorevane::program_version);
            expected.emplace_back(version);
        }
        EXPECT_EQ(listed, expected);
    }
}

TEST(DemoSiteLifetime, StartsOnFreePortsAndStops) {
    DemoSite first;
    DemoSite second;
    ASSERT_TRUE(first.start(0));
    ASSERT_TRUE(second.start(0));
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.base_url(), "http://127.0.0.1:" + std::to_string(first.port()));
    EXPECT_FALSE(first.start(0));
    EXPECT_FALSE(DemoSite().start(first.port()));  // the port is taken
    first.stop();
    EXPECT_EQ(first.port(), 0);
    ASSERT_TRUE(first.start(0));
    httplib::Client client("127.0.0.1", first.port());
    const auto result = client.Get("/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

}  // namespace
