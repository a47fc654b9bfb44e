/*
 * Drives catalogue::Catalogue through RecordingWindowOperations, against either the fixture's demo
 * site or a ScriptedServer. It checks what each user action fetches and what ends up in the page
 * picker, the list view and message boxes. Several tests re-enter the catalogue from
 * on_pending_messages, which runs while a load waits. They check that a later load supersedes one
 * still running and that only the superseding load reports. Others serve a listing that takes long
 * to match: window messages must still run during the match, and a session whose waiter returns
 * false must give the match up.
 */
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_fixture.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "net/session.h"
#include "support/hostile_listing.h"
#include "support/scripted_server.h"

namespace lorevane::testing {
namespace {

// Page-picker items "1" to count, in order.
std::vector<std::string> numbers(int count) {
    std::vector<std::string> items;
    for (int n = 1; n <= count; ++n) items.push_back(std::to_string(n));
    return items;
}

using BrowsingTest = CatalogueTest;

// Choosing a category fetches only its sort address and fills the picker with its page numbers,
// with none chosen. The list view stays empty.
TEST_F(BrowsingTest, EachCategoryFetchesItsAddressAndOffersItsPages) {
    struct Case {
        int index;
        std::string address;
        int pages;  // from the last-page link, or from the page links where the site has only those
    };
    const Case cases[] = {{0, "/sort/23", 150}, {1, "/sort/25", 12}, {2, "/sort/26", 9},
                          {3, "/sort/27", 6},   {4, "/sort/28", 5},  {5, "/sort/29", 4},
                          {6, "/sort/55", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ops.set_chosen_item(ui::Window::main, main_controls::category, c.index);
        catalogue->category_selected();
        EXPECT_EQ(fetched(), std::vector<std::string>{c.address});
        EXPECT_EQ(ops.items_of(main_controls::page), numbers(c.pages));
        EXPECT_EQ(ops.chosen_item(ui::Window::main, main_controls::page), -1);
    }
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
}

TEST_F(BrowsingTest, NoCategoryChosenFetchesNothingAndEmptiesThePages) {
    ops.add_item(ui::Window::main, main_controls::page, "1");
    catalogue->category_selected();
    EXPECT_TRUE(fetched().empty());
    EXPECT_TRUE(ops.items_of(main_controls::page).empty());
}

// Each user action whose listing cannot be fetched says so once, and leaves the list and the
// page picker as empty as the site left them.
TEST_F(BrowsingTest, UnreachableSiteSaysSoOncePerAction) {
    // Nothing listens on closed_port, so every fetch fails to connect.
    aim_at("http://127.0.0.1:" + std::to_string(closed_port()));
    struct Case {
        std::string name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"category chosen", [&] { catalogue->category_selected(); }},
        {"page chosen",
         [&] {
             ops.set_text_of(main_controls::page, "2");
             catalogue->page_selected();
         }},
        {">>",
         [&] {
             ops.set_text_of(main_controls::page, "2");
             catalogue->next_page_clicked();
         }},
        {"<<",
         [&] {
             ops.set_text_of(main_controls::page, "2");
             catalogue->previous_page_clicked();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
        // Page 2 of three has a neighbour on both sides, so each step button tries a fetch instead
        // of the first- or last-page message.
        ops.clear_items(ui::Window::main, main_controls::page);
        for (const std::string& n : numbers(3))
            ops.add_item(ui::Window::main, main_controls::page, n);
        const size_t boxes = ops.message_boxes().size();
        c.act();
        ASSERT_EQ(ops.message_boxes().size(), boxes + 1);
        EXPECT_EQ(ops.message_boxes().back().text, "请检查网络连接是否正常");
        EXPECT_EQ(ops.message_boxes().back().style, ui::style_ok);
        EXPECT_EQ(ops.message_boxes().back().title, "信息：");
        EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
        // The title field keeps "*", as on a page that lists no novels.
        EXPECT_EQ(ops.text_of(main_controls::title), "*");
    }
    // The category's pages are the site's to give: none.
    ops.add_item(ui::Window::main, main_controls::page, "1");
    catalogue->category_selected();
    EXPECT_TRUE(ops.items_of(main_controls::page).empty());
}

// A load superseded while its fetch waits stays silent; the load that superseded it speaks.
TEST(BrowsingShapesTest, SupersededUnreachableLoadSaysNothing) {
    using namespace std::chrono_literals;
    ScriptedServer server;
    // The first connection is closed unanswered after a while, the second at once.
    server.add_reply({"", Reply::After::close, {{1s, ""}}});
    RecordingWindowOperations ops;
    // The session waits through pending_messages_waiter, which is how the handler set below gets
    // to run while the first fetch waits.
    net::Session session(ops.pending_messages_waiter());
    novels::NovelList novels;
    catalogue::Catalogue catalogue(ops, novels, session, server.url(""), {});
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    for (const std::string& n : numbers(3)) ops.add_item(ui::Window::main, main_controls::page, n);
    ops.set_text_of(main_controls::page, "1");
    bool chosen_again = false;
    ops.on_pending_messages([&] {
        // Not before the server holds the first request: it serves one connection at a time,
        // and would wait on the first one's request while the second load waits for its reply.
        if (server.requests().empty()) return;
        // std::exchange returns the old flag, so page 3 is chosen once even if the handler runs
        // again inside the nested load.
        if (std::exchange(chosen_again, true)) return;
        ops.set_text_of(main_controls::page, "3");
        catalogue.page_selected();
    });
    catalogue.page_selected();
    ASSERT_TRUE(chosen_again);
    // Both loads reached the server, but only the superseding one shows the network message.
    ASSERT_EQ(server.requests().size(), 2u);
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "请检查网络连接是否正常");
}

// Page 2 holds novels 15 to 29 of the category. Each row has eight columns: synopsis, title,
// author, size, publisher, time, the post address base and the id.
TEST_F(BrowsingTest, PageFillsFifteenRowsInPageOrderAndShowsTheFirst) {
    const demo::Category& category = *demo::find_category(23);
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    catalogue->category_selected();
    // Drains the category's request, so the checks at the end see only what the page load fetched.
    fetched();
    ops.set_text_of(main_controls::page, "2");
    catalogue->page_selected();

    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const demo::Novel novel = *demo::novel_at(category, 15 + i);
        SCOPED_TRACE(novel.id);
        const std::vector<std::string> expected = {novel.synopsis,
                                                   novel.title,
                                                   novel.author,
                                                   novel.size,
                                                   novel.publisher,
                                                   novel.time,
                                                   site.base_url() + "/post/",
                                                   std::to_string(novel.id)};
        EXPECT_EQ(rows[static_cast<size_t>(i)], expected);
    }
    EXPECT_EQ(ops.current_row(ui::Window::main, main_controls::list_view), 0);
    // One current-row change: the first row is chosen once after the rows are in.
    EXPECT_EQ(ops.current_row_change_count(), 1);
    EXPECT_EQ(ops.focused_control(), main_controls::list_view);
    EXPECT_EQ(ops.text_of(main_controls::title), rows[0][1]);
    EXPECT_EQ(ops.text_of(main_controls::author), rows[0][2]);
    const auto requests = fetched();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], "/sort/23/page/2");
    // Choosing row 0 fetches that novel's post page after the listing.
    EXPECT_EQ(requests[1], "/post/" + std::to_string(demo::novel_at(category, 15)->id));
}

// A load that starts while another still fills the list supersedes it: the list ends up
// holding the later load's rows alone, and the earlier load shows nothing of its own.
TEST_F(BrowsingTest, ALaterLoadSupersedesOneStillRunning) {
    const demo::Category& category = *demo::find_category(23);
    struct Case {
        std::string name;
        int nested_at;  // the processing of pending messages at which the second event comes
        bool search_first;
    };
    const Case cases[] = {
        {"page chosen during the first page's fetch", 1, false},
        {"page chosen while the first page's rows come in", 12, false},
        {"page chosen during a search", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
        catalogue->category_selected();
        ops.set_text_of(main_controls::keyword, "云外客");
        ops.set_chosen_item(ui::Window::main, main_controls::search_kind, 0);
        int processed = 0;
        // Counts the waits and, on the case's nested_at-th one, chooses page 3 inside the running
        // load.
        ops.on_pending_messages([&] {
            if (++processed != c.nested_at) return;
            ops.set_text_of(main_controls::page, "3");
            catalogue->page_selected();
        });
        if (c.search_first) {
            catalogue->search_clicked();
        } else {
            ops.set_text_of(main_controls::page, "1");
            catalogue->page_selected();
        }
        // Removed so later waits do not re-enter the catalogue.
        ops.on_pending_messages(nullptr);

        const auto rows = ops.rows_of(main_controls::list_view);
        ASSERT_EQ(rows.size(), 15u);
        for (int i = 0; i < 15; ++i) {
            // Page 3 holds novels 30 to 44; none of the earlier load's rows remain.
            EXPECT_EQ(rows[static_cast<size_t>(i)][1], demo::novel_at(category, 30 + i)->title);
        }
        EXPECT_EQ(ops.text_of(main_controls::title), rows[0][1]);
        EXPECT_TRUE(ops.message_boxes().empty());
        // Empties the list so the next case's rows are counted from zero.
        ops.delete_all_rows(ui::Window::main, main_controls::list_view);
    }
}

TEST_F(BrowsingTest, TitleLineWithANoteGivesTitleAndAuthorOnly) {
    // 星槎 novels carry a title line 《A》(B)作者：C.
    const demo::Novel novel = *demo::find_novel(270002);
    ASSERT_FALSE(novel.title_note.empty());
    // Loads the address directly, without the category and page pickers.
    catalogue->load_listing_page(site.base_url() + "/sort/27/page/1");
    bool seen = false;
    for (const auto& row : ops.rows_of(main_controls::list_view)) {
        // Column 7 holds the novel's id.
        if (row[7] != "270002") continue;
        seen = true;
        EXPECT_EQ(row[1], novel.title);
        EXPECT_EQ(row[2], novel.author);
    }
    EXPECT_TRUE(seen);
}

TEST_F(BrowsingTest, UtfEightCategoryComesBackAsTheSameText) {
    const demo::Category& category = *demo::find_category(55);
    // Category 55 is index 6 in the category picker.
    ops.set_chosen_item(ui::Window::main, main_controls::category, 6);
    catalogue->category_selected();
    EXPECT_EQ(ops.items_of(main_controls::page).size(), 7u);
    fetched();
    ops.set_text_of(main_controls::page, "3");
    catalogue->page_selected();
    EXPECT_EQ(fetched().front(), "/sort/55/page/3");
    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), 15u);
    const demo::Novel first = *demo::novel_at(category, 30);
    EXPECT_EQ(rows[0][1], first.title);
    EXPECT_EQ(rows[0][2], first.author);
    // The size runs up to the line feed, so the page's CR stays with it.
    EXPECT_EQ(rows[0][3], first.size + "\r");
}

TEST_F(BrowsingTest, StepButtons) {
    struct Case {
        const char* shown;
        bool next;
        const char* now_shown;  // the page loaded, or the shown page when a message came
        const char* message;    // empty when a page loads
    };
    const Case cases[] = {
        {"2", true, "3", ""},
        {"3", false, "2", ""},
        {"5", true, "5", "已经是最后一页了"},
        {"1", false, "1", "已经是最前面一页了"},
    };
    ops.set_chosen_item(ui::Window::main, main_controls::category, 4);  // five pages
    catalogue->category_selected();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.next ? " >>" : " <<"));
        ops.set_text_of(main_controls::page, c.shown);
        fetched();
        const size_t boxes = ops.message_boxes().size();
        // >> on page 5 of 5 and << on page 1 give an information message and fetch nothing.
        // Otherwise the neighbouring page loads and the picker shows its number.
        c.next ? catalogue->next_page_clicked() : catalogue->previous_page_clicked();
        EXPECT_EQ(ops.text_of(main_controls::page), c.now_shown);
        if (*c.message) {
            ASSERT_EQ(ops.message_boxes().size(), boxes + 1);
            EXPECT_EQ(ops.message_boxes().back().text, c.message);
            EXPECT_EQ(ops.message_boxes().back().style, ui::style_information);
            EXPECT_EQ(ops.message_boxes().back().title, "信息：");
            EXPECT_TRUE(fetched().empty());
        } else {
            EXPECT_EQ(ops.message_boxes().size(), boxes);
            EXPECT_EQ(fetched().front(), std::string("/sort/28/page/") + c.now_shown);
            EXPECT_EQ(ops.rows_of(main_controls::list_view).size(), 15u);
            EXPECT_EQ(ops.rows_of(main_controls::list_view)[0][1],
                      ops.text_of(main_controls::title));
        }
    }
}

// The category is chosen but never loaded, so the picker is empty and both buttons do nothing,
// silently.
TEST_F(BrowsingTest, StepButtonsDoNothingWithoutPages) {
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    catalogue->next_page_clicked();
    catalogue->previous_page_clicked();
    EXPECT_TRUE(ops.message_boxes().empty());
    EXPECT_TRUE(fetched().empty());
}

// A site that answers, with an error page or a page the patterns do not read, was reached:
// nothing to tell the user beyond the empty picker or list.
TEST(BrowsingShapesTest, AnsweredPagesThatListNothingSayNothing) {
    // A 500 error page, an empty 404 and an empty 200 each answer both the category fetch and the
    // page fetch, which gives 2 × 3 requests.
    ScriptedServer server;
    const std::vector<Reply> replies = {
        http_reply("HTTP/1.1 500 Internal Server Error", {}, "<html>broken</html>"),
        http_reply("HTTP/1.1 404 Not Found", {}, ""),
        http_reply("HTTP/1.1 200 OK", {}, ""),
    };
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.bytes);
        RecordingWindowOperations ops;
        // Fresh window records, session and list for each reply, so nothing carries over between
        // cases.
        net::Session session;
        novels::NovelList novels;
        catalogue::Catalogue catalogue(ops, novels, session, server.url(""), {});
        ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
        server.add_reply(reply);
        catalogue.category_selected();
        EXPECT_EQ(ops.item_count(ui::Window::main, main_controls::page), 0);
        ops.add_item(ui::Window::main, main_controls::page, "1");
        ops.set_text_of(main_controls::page, "1");
        server.add_reply(reply);
        catalogue.page_selected();
        EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
        EXPECT_TRUE(ops.message_boxes().empty());
    }
    EXPECT_EQ(server.requests().size(), 2 * replies.size());
}

TEST(BrowsingShapesTest, PageWithoutNovelsLeavesTheListEmptyAndTheDetailsAlone) {
    ScriptedServer server;
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, "<html>nothing listed</html>"));
    RecordingWindowOperations ops;
    net::Session session;
    novels::NovelList novels;
    catalogue::Catalogue catalogue(ops, novels, session, server.url(""), {});
    // Any selection would now load details, so a change count of 0 shows that none happened.
    ops.on_current_row_changed([&] { catalogue.current_row_changed(); });
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    ops.add_item(ui::Window::main, main_controls::page, "1");
    ops.set_text_of(main_controls::page, "1");
    catalogue.page_selected();
    // The first 22 bytes of the request line show page 1 of category 23.
    EXPECT_EQ(server.requests().at(0).substr(0, 22), "GET /sort/23/page/1 HT");
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
    EXPECT_EQ(ops.current_row_change_count(), 0);
    EXPECT_EQ(ops.text_of(main_controls::title), "*");
}

// A listing page of category 23 whose novels come after 8 MiB of entries that never end: the
// listing pattern takes far longer over it than window messages may wait.
std::string hostile_listing(const std::string& base) {
    // The real page-1 listing follows the 8 MiB, so its 15 novels are still there to be matched.
    return hostile_text(base, HostileShape::unfinished_entries, 8 * 1024 * 1024) +
           demo::listing_page(base, *demo::find_category(23), 1).body;
}

// A session whose waits count as the match's: they start once the last page came in (the log's
// line marks that) and its response step has had time to end, so that only a match is waiting.
struct MatchWaits {
    // True only once a log line has come and 60 ms have passed since the latest one.
    bool matching() const {
        using namespace std::chrono_literals;
        return page_in && std::chrono::steady_clock::now() - *page_in > 60ms;
    }
    void follow(net::Session& session) {
        // Each log line resets page_in, so only waits after the last one count as the match's.
        session.set_log([this](const std::string&) { page_in = std::chrono::steady_clock::now(); });
    }
    std::optional<std::chrono::steady_clock::time_point> page_in;
};

TEST(BrowsingShapesTest, HostileListingLetsMessagesRunWhileItIsMatched) {
    ScriptedServer server;
    const std::string base = server.url("");
    const demo::Category& category = *demo::find_category(23);
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, hostile_listing(base)));
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, demo::listing_page(base, category, 2).body));
    RecordingWindowOperations ops;
    MatchWaits waits;
    net::Session session([&] {
        // Messages run only during the match, and the waiter always returns true, so the match
        // goes on.
        if (waits.matching()) ops.process_pending_messages();
        return true;
    });
    waits.follow(session);
    novels::NovelList novels;
    catalogue::Catalogue catalogue(ops, novels, session, base, {});
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    bool ran_before_any_row = false;
    ops.on_pending_messages([&] {
        // Runs once, and only while the list is still empty.
        if (ran_before_any_row || ops.row_count(ui::Window::main, main_controls::list_view) != 0)
            return;
        ran_before_any_row = true;
        ops.set_text_of(main_controls::page, "2");
        catalogue.page_selected();
    });
    ops.set_text_of(main_controls::page, "1");
    catalogue.page_selected();
    ops.on_pending_messages(nullptr);

    EXPECT_TRUE(ran_before_any_row);
    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        // Page 2's novels, 15 to 29: nothing from the slow listing reaches the list.
        EXPECT_EQ(rows[static_cast<size_t>(i)][1], demo::novel_at(category, 15 + i)->title);
    }
}

// Closing the program's last window abandons its session: a listing still being matched gives
// no rows, and its handler ends without touching the list. A session made afterwards reads the
// listing.
TEST(BrowsingShapesTest, AbandonedSessionGivesUpTheMatchAndANewSessionWorks) {
    ScriptedServer server;
    const std::string base = server.url("");
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, hostile_listing(base)));
    server.add_reply(http_reply("HTTP/1.1 200 OK", {},
                                demo::listing_page(base, *demo::find_category(23), 1).body));
    RecordingWindowOperations ops;
    MatchWaits waits;
    bool abandoned_in_match = false;
    // From the first wait during the match onward, the waiter returns false, which abandons the
    // session.
    net::Session ending([&] {
        if (waits.matching()) abandoned_in_match = true;
        return !abandoned_in_match;
    });
    waits.follow(ending);
    novels::NovelList novels;
    catalogue::Catalogue catalogue(ops, novels, ending, base, {});
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    ops.set_text_of(main_controls::page, "1");
    catalogue.page_selected();
    EXPECT_TRUE(abandoned_in_match);
    EXPECT_TRUE(ops.rows_of(main_controls::list_view).empty());
    // No rows, no current-row change and no message box: the abandoned load leaves the window
    // untouched.
    EXPECT_EQ(ops.current_row_change_count(), 0);
    EXPECT_TRUE(ops.message_boxes().empty());

    net::Session fresh;
    novels::NovelList fresh_novels;
    catalogue::Catalogue again(ops, fresh_novels, fresh, base, {});
    // The category and page text "1" set earlier still stand, and the server's second reply is an
    // ordinary page-1 listing.
    again.page_selected();
    EXPECT_EQ(ops.rows_of(main_controls::list_view).size(), 15u);
}

}  // namespace
}  // namespace lorevane::testing
