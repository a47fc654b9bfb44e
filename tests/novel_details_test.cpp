/*
 * Tests how the catalogue shows a novel's details when a list row becomes current. The novel's
 * post page is fetched first, then the cover image that page links to. The title, author, synopsis
 * and picture boxes are then filled from the row and the picture. fetched() lists the paths the
 * site was asked for, in order, so each test checks both what was requested and what appears on
 * screen. The cases cover cover formats, covers and pages that cannot be fetched, synopsis
 * cleanup, a row change during a fetch, and the current novel following rows as the list changes.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "demo/site_catalogue.h"
#include "support/scripted_server.h"

namespace lorevane::testing {
namespace {

// Adds helpers that put novels into the list view and recognise picture formats by their first
// bytes.
class NovelDetailsTest : public CatalogueTest {
  protected:
    // A novel of the list, its texts given in UTF-8.
    void append(const std::string& synopsis, const std::string& title, const std::string& author,
                const std::string& link_prefix, const std::string& id) {
        // The texts are converted to GBK before they go in, as a page would give them. The three
        // fields after the author are left empty.
        CatalogueTest::append({id, link_prefix, text::gbk(title), text::gbk(author), "", "", "",
                               text::gbk(synopsis)});
    }

    // The demo novel `id` with the given synopsis, appended and made current.
    void show(int id, const std::string& synopsis = "简介") {
        // The dereference requires id to be a novel that the demo site knows.
        const demo::Novel novel = *demo::find_novel(id);
        append(synopsis, novel.title, novel.author, site.base_url() + "/post/", std::to_string(id));
        // Making the last row current is what fetches and shows the details. Every test here reads
        // the boxes right after this call.
        ops.set_current_row(ui::Window::main, main_controls::list_view,
                            ops.row_count(ui::Window::main, main_controls::list_view) - 1);
    }

    // Checks the PNG signature bytes. Requiring more than 8 bytes means there is data beyond the
    // 8-byte signature.
    static bool is_png(const text::Bytes& b) {
        return b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
    }
    // A JPEG starts with the bytes FF D8.
    static bool is_jpeg(const text::Bytes& b) {
        return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8;
    }
};

TEST_F(NovelDetailsTest, CoverShapes) {
    struct Case {
        int id;
        std::vector<std::string> fetched;
        bool (*picture_is)(const text::Bytes&);
    };
    // Each list holds the post page followed by the cover. A cover that breaks off still counts as
    // PNG, but it has fewer than 100 bytes.
    const Case cases[] = {
        {230001, {"/post/230001", "/covers/230001.png"}, is_png},
        {230002, {"/post/230002", "/covers/230002.jpg"}, is_jpeg},
        {230003, {"/post/230003", "/covers/230003.png"}, is_png},  // both shapes: the first wins
        // A cover that answers 404 gives no picture; one that breaks off is handed on as it
        // came, and the picture box cannot show it.
        {demo::missing_cover_id,
         {"/post/230005", "/covers/230005.png"},
         [](const text::Bytes& b) { return b.empty(); }},
        {demo::broken_cover_id,
         {"/post/230009", "/covers/230009.png"},
         [](const text::Bytes& b) { return is_png(b) && b.size() < 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        show(c.id);
        EXPECT_EQ(fetched(), c.fetched);
        EXPECT_TRUE(c.picture_is(ops.picture_of(main_controls::picture)));
        EXPECT_EQ(ops.text_of(main_controls::title), demo::find_novel(c.id)->title);
        EXPECT_EQ(ops.text_of(main_controls::author), demo::find_novel(c.id)->author);
    }
}

// A post page with no cover link gives only the one fetch and shows the placeholder. A cover link
// that fails instead leaves the picture empty, as the next test shows.
TEST_F(NovelDetailsTest, PostWithoutCoverShowsThePlaceholder) {
    show(230004);
    EXPECT_EQ(fetched(), std::vector<std::string>{"/post/230004"});
    EXPECT_EQ(ops.picture_of(main_controls::picture), placeholder);
    EXPECT_EQ(ops.text_of(main_controls::title), demo::find_novel(230004)->title);
}

TEST_F(NovelDetailsTest, CoverThatCannotBeFetchedLeavesNoPictureButShowsTheTexts) {
    ScriptedServer server;
    // Nothing listens on closed_port(), so fetching the cover fails while the post page still
    // answers.
    const std::string cover = "http://127.0.0.1:" + std::to_string(closed_port()) + "/c.png";
    server.add_reply(http_reply("HTTP/1.1 200 OK", {},
                                text::gbk("<img src=\"" + cover + "\" title=\"点击查看原图\" />")));
    append("简介", "书名", "作者", server.url("/post/"), "1");
    ops.set_current_row(ui::Window::main, main_controls::list_view, 0);
    EXPECT_TRUE(ops.picture_of(main_controls::picture).empty());
    EXPECT_EQ(ops.text_of(main_controls::title), "书名");
    EXPECT_EQ(ops.text_of(main_controls::author), "作者");
}

// Worked example: each "&nbsp;", the full-width blank and the ASCII spaces are removed, "<br />"
// becomes "\n", "&NBSP;" stays because it is in capitals, "&amp;" becomes "&" and "&#20013;"
// becomes "中".
TEST_F(NovelDetailsTest, SynopsisLosesEntitiesAndBlanksAndReadsItsMarkupAsText) {
    show(230004,
         "&nbsp;&nbsp;&nbsp;&nbsp;第一句。　第二句 two words。\n第三句<br />&NBSP;&amp;&#20013;");
    EXPECT_EQ(ops.text_of(main_controls::synopsis), "第一句。第二句twowords。\n第三句\n&NBSP;&中");
    // The row itself keeps the page's text.
    EXPECT_EQ(
        ops.rows_of(main_controls::list_view).back()[0],
        "&nbsp;&nbsp;&nbsp;&nbsp;第一句。　第二句 two words。\n第三句<br />&NBSP;&amp;&#20013;");
}

TEST_F(NovelDetailsTest, UnreachablePostPageShowsThePlaceholderWithTheTexts) {
    append("简介", "书名", "作者", "http://127.0.0.1:" + std::to_string(closed_port()) + "/post/",
           "1");
    ops.set_current_row(ui::Window::main, main_controls::list_view, 0);
    // When the post page cannot be reached, the placeholder is shown and the synopsis still comes
    // from the row.
    EXPECT_EQ(ops.picture_of(main_controls::picture), placeholder);
    EXPECT_EQ(ops.text_of(main_controls::synopsis), "简介");
}

TEST_F(NovelDetailsTest, NoCurrentRowOrNoTitleChangesNothingOnScreen) {
    // With no current row, nothing is fetched.
    catalogue->show_novel_details();
    EXPECT_TRUE(fetched().empty());

    // An empty title still fetches the post and the cover, but the boxes keep "*" and the picture
    // stays empty.
    append("简介", "", "作者", site.base_url() + "/post/", "230001");
    ops.set_current_row(ui::Window::main, main_controls::list_view, 0);
    EXPECT_EQ(fetched(), (std::vector<std::string>{"/post/230001", "/covers/230001.png"}));
    for (const std::string_view box :
         {main_controls::title, main_controls::author, main_controls::synopsis}) {
        EXPECT_EQ(ops.text_of(box), "*");
    }
    EXPECT_TRUE(ops.picture_of(main_controls::picture).empty());
}

TEST_F(NovelDetailsTest, TextsComeFromTheRowCurrentWhenTheyAreShown) {
    // Another row becomes current while the post page is fetched.
    append("甲简介", "甲", "甲作者", site.base_url() + "/post/", "230004");
    append("乙简介", "乙", "乙作者", site.base_url() + "/post/", "230004");
    bool moved = false;
    // Only the first row change goes through current_row_changed and starts a fetch. While that
    // fetch waits on messages, the row moves to 1 once, and that change only updates novels. The
    // boxes must then show row 1's texts, "乙".
    ops.on_current_row_changed([&] {
        // The list follows every change of row; only the first one's details are shown.
        if (moved) {
            novels.set_current(ops.current_row(ui::Window::main, main_controls::list_view));
        } else {
            catalogue->current_row_changed();
        }
    });
    ops.on_pending_messages([&] {
        if (moved) return;
        moved = true;
        ops.set_current_row(ui::Window::main, main_controls::list_view, 1);
    });
    ops.set_current_row(ui::Window::main, main_controls::list_view, 0);
    EXPECT_EQ(ops.text_of(main_controls::title), "乙");
    EXPECT_EQ(ops.text_of(main_controls::author), "乙作者");
}

// The current novel, which the details and the download read, follows the list's current row as
// the rows change under it.
TEST_F(NovelDetailsTest, CurrentNovelFollowsTheRowsAsTheyChange) {
    // Choosing the category's first item fills the list. Each case then acts on the list and
    // checks which novel of category 23 is current.
    const demo::Category& category = *demo::find_category(23);
    ops.set_chosen_item(ui::Window::main, main_controls::category, 0);
    catalogue->category_selected();
    struct Case {
        std::string name;
        std::function<void()> act;
        std::optional<int> current;  // the novel's place in the category; none: no novel
    };
    const Case cases[] = {
        {"a listing page shows its first novel",
         [&] {
             ops.set_text_of(main_controls::page, "1");
             catalogue->page_selected();
         },
         0},
        {"the user moves to another row",
         [&] { ops.set_current_row(ui::Window::main, main_controls::list_view, 4); }, 4},
        {"the next page replaces the rows", [&] { catalogue->next_page_clicked(); }, 15},
        {"a search for nothing empties the list",
         [&] {
             ops.set_text_of(main_controls::keyword, "");
             catalogue->search_clicked();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        if (!c.current) {
            // After an empty search leaves no rows, the current novel has an empty id and an empty
            // title.
            EXPECT_EQ(novels.current().id, "");
            EXPECT_EQ(novels.current().title, "");
            continue;
        }
        const demo::Novel expected = *demo::novel_at(category, *c.current);
        EXPECT_EQ(novels.current().id, std::to_string(expected.id));
        EXPECT_EQ(ops.text_of(main_controls::title), expected.title);
        EXPECT_EQ(ops.text_of(main_controls::author), expected.author);
    }
}

}  // namespace
}  // namespace lorevane::testing
