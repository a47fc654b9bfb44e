/*
 * Drives the catalogue's search through the fake UI ops and a scripted site. search() sets the
 * kind and keyword controls, then clicks Search. The tests then read the fetched targets, the list
 * rows and the message boxes. The expected flow is: the first results page from /index.php, then
 * /?keyword=…&page=n in order, with the keyword read again for each page and the kind checked
 * again for each result. Last come a timing report, the selection of the first row and a fetch of
 * that row's post page.
 */
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "demo/site_catalogue.h"
#include "support/scripted_server.h"

namespace lorevane::testing {
namespace {

// UTF-8 bytes of a text as they arrive on the wire: every byte outside ASCII percent-escaped.
std::string escaped(std::string_view utf8) {
    std::string out;
    // ASCII bytes pass through as they are, so this helper leaves '#' or '&' raw. Only bytes from
    // 0x80 up are escaped, which matches how a multibyte keyword appears in a fetched target.
    for (const unsigned char c : utf8) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            text::append_percent_escaped(out, c);
        }
    }
    return out;
}

// Keeps at most count items. A shorter list is returned whole, so a short fetch list shows its
// real targets in the failure message instead of failing on an index.
std::vector<std::string> first(std::vector<std::string> targets, size_t count) {
    targets.resize(std::min(count, targets.size()));
    return targets;
}

class SearchTest : public CatalogueTest {
  protected:
    // Kind is the chosen item's index, used below as 0 title or author, 1 title, 2 author, and -1
    // for no choice.
    void search(int kind, std::string_view keyword) {
        ops.set_chosen_item(ui::Window::main, main_controls::search_kind, kind);
        ops.set_text_of(main_controls::keyword, keyword);
        catalogue->search_clicked();
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        // Column 1 of each row is the title, as the row layout in the first test shows.
        for (const auto& row : ops.rows_of(main_controls::list_view)) out.push_back(row[1]);
        return out;
    }
};

TEST_F(SearchTest, WalksEveryResultsPageInOrderThenReportsAndShowsTheFirst) {
    int reads = 0;
    // The first clock read gives 1000.0 and every later read gives 3500.0. The difference of 2500
    // is reported as 2.5 seconds.
    catalogue->set_clock([&reads] { return ++reads == 1 ? 1000.0 : 3500.0; });
    search(0, "云外客");

    const std::string keyword = escaped("云外客");
    const auto targets = fetched();
    EXPECT_EQ(first(targets, 4),
              (std::vector<std::string>{
                  "/index.php?keyword=" + keyword, "/?keyword=" + keyword + "&page=1",
                  "/?keyword=" + keyword + "&page=2", "/?keyword=" + keyword + "&page=3"}));

    // The demo catalogue's own search gives the expected rows, in the order the list must show
    // them.
    const std::vector<demo::Novel> expected = demo::search("云外客");
    ASSERT_EQ(expected.size(), 23u);
    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const demo::Novel& novel = expected[i];
        // The columns are synopsis, title, author, size, publisher, time, the post base address
        // and the id.
        EXPECT_EQ(rows[i],
                  (std::vector<std::string>{novel.synopsis, novel.title, novel.author, novel.size,
                                            novel.publisher, novel.time, site.base_url() + "/post/",
                                            std::to_string(novel.id)}));
    }

    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "耗时：2.5 秒\r\n已找到 23个符合你搜索的结果");
    EXPECT_EQ(ops.message_boxes()[0].style, ui::style_information);
    EXPECT_EQ(ops.message_boxes()[0].title, "耗时");

    EXPECT_EQ(ops.focused_control(), main_controls::list_view);
    EXPECT_EQ(ops.current_row(ui::Window::main, main_controls::list_view), 0);
    EXPECT_EQ(ops.text_of(main_controls::title), expected[0].title);
    // The fifth fetch is the post page of the first result, which is selected once the report is
    // shown.
    ASSERT_GE(targets.size(), 5u);
    EXPECT_EQ(targets[4], "/post/" + std::to_string(expected[0].id));
}

TEST_F(SearchTest, ResultsOnOnePageFetchTheFirstAddressTwice) {
    search(0, "星槎");
    const std::string address = "/index.php?keyword=" + escaped("星槎");
    // When all results fit on one page, the first address is fetched a second time instead of a
    // page= address.
    EXPECT_EQ(first(fetched(), 2), (std::vector<std::string>{address, address}));
    EXPECT_EQ(ops.rows_of(main_controls::list_view).size(), 4u);
    // The report's first line holds the time, so only the text after the first newline is
    // compared.
    EXPECT_EQ(
        ops.message_boxes().back().text.substr(ops.message_boxes().back().text.find('\n') + 1),
        "已找到 4个符合你搜索的结果");
}

TEST_F(SearchTest, KindDecidesWhichResultsAreKept) {
    struct Case {
        int kind;
        const char* keyword;
        size_t rows;
    };
    const Case cases[] = {
        {0, "云外客", 23},                  // in authors only: title or author
        {1, "云外客", 0},                   // title only
        {2, "云外客", 23},                  // author only
        {2, "星槎", 0},                     // in titles only
        {1, "星槎", 4},    {0, "Nova", 1},  // "星槎Nova号"
        {0, "nova", 0},                     // the site ignores case, the program does not
        {-1, "星槎", 0},                    // no kind chosen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " kind " + std::to_string(c.kind));
        search(c.kind, c.keyword);
        EXPECT_EQ(ops.rows_of(main_controls::list_view).size(), c.rows);
        // The fixture keeps earlier boxes across the loop, so this search's report is the last
        // one.
        const std::string& report = ops.message_boxes().back().text;
        EXPECT_EQ(report.substr(report.find('\n') + 1),
                  c.rows == 0 ? "抱歉，没有找到符合你搜索的结果。"
                              : "已找到 " + std::to_string(c.rows) + "个符合你搜索的结果");
    }
}

TEST_F(SearchTest, EmptyKeywordClearsTheListAndDoesNothingElse) {
    // A row put there beforehand shows that the list is cleared even though nothing is fetched.
    ops.add_row(main_controls::list_view, {"s", "t", "a"});
    search(0, "");
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
    EXPECT_TRUE(fetched().empty());
    EXPECT_TRUE(ops.message_boxes().empty());
}

TEST_F(SearchTest, KeywordCharactersThatWouldChangeTheQueryAreEscaped) {
    search(0, "C# a&b=c+d%");
    // The reserved query characters #, space, &, =, + and % are escaped, so the site sees a single
    // keyword value.
    EXPECT_EQ(first(fetched(), 1),
              std::vector<std::string>{"/index.php?keyword=C%23%20a%26b%3Dc%2Bd%25"});
}

TEST_F(SearchTest, UnreachableSiteSaysSoInsteadOfAReport) {
    aim_at("http://127.0.0.1:" + std::to_string(closed_port()));
    search(0, "星槎");
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "请检查网络连接是否正常");
    EXPECT_EQ(ops.message_boxes()[0].style, ui::style_ok);
    EXPECT_EQ(ops.message_boxes()[0].title, "信息：");
}

// The report says what the site answered; when no results page came back at all there is
// nothing to report on, and the user is told to check the network instead.
TEST_F(SearchTest, ReportOnlyWhenAResultsPageCameBack) {
    const Reply unanswered{"", Reply::After::close};
    const Reply no_results = http_reply("HTTP/1.1 200 OK", {}, "<html>no results</html>");
    // A results page whose last-page link names page 2, so the walk asks for two more pages.
    const Reply two_pages = http_reply(
        "HTTP/1.1 200 OK", {}, text::gbk("</em> <a href=\"/?keyword=x&page=2\" title=\"尾页\">"));
    const std::string network = "请检查网络连接是否正常";
    const std::string nothing_found = "抱歉，没有找到符合你搜索的结果。";
    struct Case {
        std::string name;
        std::vector<Reply> replies;  // in the order of the fetches
        std::string message;         // the network message, or the report's last line
    };
    // Each reply list matches the fetch order. The first address is fetched twice for a single
    // page, or followed by page fetches for two_pages. A 500 page still counts as an answer, so it
    // gives the no-results report and not the network message.
    const Case cases[] = {
        {"first page fetched neither time", {unanswered, unanswered}, network},
        {"first page unanswered once, then answered", {unanswered, no_results}, nothing_found},
        {"first page answered, then not", {no_results, unanswered}, network},
        {"error pages",
         {http_reply("HTTP/1.1 500 Internal Server Error", {}, "<html>broken</html>"),
          http_reply("HTTP/1.1 500 Internal Server Error", {}, "<html>broken</html>")},
         nothing_found},
        {"every results page unanswered", {two_pages, unanswered, unanswered}, network},
        {"one results page of two answered", {two_pages, unanswered, no_results}, nothing_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        for (const Reply& reply : c.replies) server.add_reply(reply);
        aim_at(server.url(""));
        // Boxes from earlier cases stay, so exactly one new box is expected.
        const size_t boxes = ops.message_boxes().size();
        search(0, "x");
        // Every scripted reply is taken, and no extra request is made.
        EXPECT_EQ(server.requests().size(), c.replies.size());
        ASSERT_EQ(ops.message_boxes().size(), boxes + 1);
        const MessageBoxRecord& shown = ops.message_boxes().back();
        if (c.message == network) {
            EXPECT_EQ(shown.text, network);
            EXPECT_EQ(shown.style, ui::style_ok);
        } else {
            EXPECT_EQ(shown.text.substr(shown.text.find('\n') + 1), c.message);
            EXPECT_EQ(shown.title, "耗时");
        }
    }
}

TEST_F(SearchTest, SiteWithNoResultsKeepsTheReport) {
    search(0, "无此书名之关键字");
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    const std::string& report = ops.message_boxes()[0].text;
    EXPECT_EQ(ops.message_boxes()[0].title, "耗时");
    EXPECT_EQ(report.substr(report.find('\n') + 1), "抱歉，没有找到符合你搜索的结果。");
}

// Each results page's address takes the keyword in the box when that page is asked for.
TEST_F(SearchTest, KeywordIsReadAgainForEveryResultsPage) {
    ops.on_pending_messages([&] {
        // Once the first ten rows are listed, the box changes to "Nova", so pages 2 and 3 use the
        // new keyword.
        if (ops.row_count(ui::Window::main, main_controls::list_view) == 10) {
            ops.set_text_of(main_controls::keyword, "Nova");
        }
    });
    search(0, "云外客");
    const auto targets = fetched();
    ASSERT_GE(targets.size(), 4u);
    EXPECT_EQ(targets[2], "/?keyword=Nova&page=2");
    EXPECT_EQ(targets[3], "/?keyword=Nova&page=3");
}

TEST_F(SearchTest, KeywordAndKindAreReadAgainForEveryResult) {
    // The user switches to titles once two results are in: no title holds the author's name.
    ops.on_pending_messages([&] {
        // After two rows the kind switches to titles. The remaining results match only by author,
        // so they are dropped.
        if (ops.row_count(ui::Window::main, main_controls::list_view) == 2) {
            ops.set_chosen_item(ui::Window::main, main_controls::search_kind, 1);
        }
    });
    search(2, "云外客");
    EXPECT_EQ(ops.rows_of(main_controls::list_view).size(), 2u);
}

}  // namespace
}  // namespace lorevane::testing
