#include "catalogue/novel_marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "demo/site_catalogue.h"
#include "history/history.h"
#include "settings/user_folders.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// The download history's marks in the catalogue's list, with a real history in a temporary data
// folder and the list in the recording window operations.
namespace lorevane::testing {
namespace {

using catalogue::title_column;
using history::State;
using ui::CellMark;
using ui::MarkKind;

TEST(CellMarkTest, TextsOfEachState) {
    const std::string path = "/home/读者/Lorevane目录/星海.zip";
    const std::string time = text::gbk("2024-06-30");
    const std::string size = text::gbk("1.2MB");
    site::Novel listed;  // as the list shows the novel now
    listed.time = text::gbk("2024-07-02");
    listed.size = size;
    site::Novel unchanged = listed;
    unchanged.time = time;
    struct Case {
        history::Mark mark;
        site::Novel listed;
        CellMark expected;  // UTF-8
    };
    const Case cases[] = {
        {{State::complete, text::gbk(path), std::nullopt, {}, {}},
         {},
         {MarkKind::check, "已下载：" + path, "已下载"}},
        {{State::partial, text::gbk(path), 42, {}, {}},
         {},
         {MarkKind::half, "未下载完：" + path + " (42%)", "未下载完"}},
        {{State::partial, text::gbk(path), 0, {}, {}},
         {},
         {MarkKind::half, "未下载完：" + path + " (0%)", "未下载完"}},
        // A transfer stopped before the server told the size.
        {{State::partial, text::gbk(path), std::nullopt, {}, {}},
         {},
         {MarkKind::half, "未下载完：" + path, "未下载完"}},
        // The site lists the novel with another time than when it was downloaded.
        {{State::complete, text::gbk(path), std::nullopt, time, size},
         listed,
         {MarkKind::update,
          "有更新：" + path + "\n下载时：2024-06-30 1.2MB\n列表中：2024-07-02 1.2MB", "有更新"}},
        {{State::complete, text::gbk(path), std::nullopt, time, size},
         unchanged,
         {MarkKind::check, "已下载：" + path, "已下载"}},
        // Downloaded before the listing's time was recorded: nothing to compare.
        {{State::complete, text::gbk(path), std::nullopt, {}, {}},
         listed,
         {MarkKind::check, "已下载：" + path, "已下载"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.tooltip);
        const CellMark mark = catalogue::cell_mark(novels::novel_mark(c.mark, c.listed), c.listed);
        EXPECT_EQ(mark.kind, c.expected.kind);
        EXPECT_EQ(text::to_utf8(mark.tooltip), c.expected.tooltip);
        EXPECT_EQ(text::to_utf8(mark.description), c.expected.description);
    }
}

// The catalogue with the history of a temporary data folder, and the files its records name.
class NovelMarksTest : public CatalogueTest {
  protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        store = history::History::open(settings::history_path(), [this](const std::string& line) {
            diagnostics << line << '\n';
        });
        ASSERT_TRUE(store->usable()) << diagnostics.str();
        catalogue->set_history(store.get());
    }

    // A record of the novel's download with a file of `on_disk` bytes under `title`.zip; for a
    // partial one, the server's size is `full_size`. Returns the file's path (UTF-8).
    std::string record(const demo::Novel& novel, State state, std::int64_t on_disk,
                       std::optional<std::int64_t> full_size = std::nullopt,
                       const std::string& site_base_url = {}) {
        const std::string path = files.file(novel.title + ".zip");
        write_file(path, std::string(static_cast<std::size_t>(on_disk), 'z'));
        history::Record entry;
        entry.site = site_base_url.empty() ? site.base_url() : site_base_url;
        entry.id = std::to_string(novel.id);
        entry.title = text::gbk(novel.title);
        entry.path = text::gbk(path);
        entry.bytes = on_disk;
        entry.full_size = state == State::complete ? std::optional(on_disk) : full_size;
        entry.state = state;
        store->download_started(entry);
        store->download_ended(entry);
        return path;
    }

    void list_page(int page) {
        ops.set_chosen_item(ui::Window::main, main_controls::category, 0);  // category 23
        catalogue->category_selected();
        ops.set_text_of(main_controls::page, std::to_string(page));
        catalogue->page_selected();
    }

    // The mark of every row's title cell.
    std::vector<CellMark> title_marks() {
        std::vector<CellMark> marks;
        for (int row = 0; row < ops.row_count(ui::Window::main, main_controls::list_view); ++row) {
            marks.push_back(ops.mark_of(main_controls::list_view, row, title_column));
        }
        return marks;
    }

    const demo::Category& category = *demo::find_category(23);
    TempFolder data;
    ScopedEnvironment data_home{"XDG_DATA_HOME", data.path()};
    TempFolder files;
    std::ostringstream diagnostics;
    std::unique_ptr<history::History> store;
};

TEST_F(NovelMarksTest, ListingMarksCompletePartialAndNotGoneFiles) {
    const std::string complete = record(*demo::novel_at(category, 0), State::complete, 300);
    const std::string partial = record(*demo::novel_at(category, 1), State::partial, 250, 1000);
    const std::string gone = record(*demo::novel_at(category, 2), State::complete, 300);
    std::filesystem::remove(gone);
    // The same novel downloaded from another site is not this site's download.
    record(*demo::novel_at(category, 3), State::complete, 300, std::nullopt,
           "http://novels.example");
    // A complete record whose file has another size now is not marked either.
    const std::string changed = record(*demo::novel_at(category, 4), State::complete, 300);
    write_file(changed, "shorter");

    list_page(1);
    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), 15u);
    for (int row = 0; row < 15; ++row) {
        EXPECT_EQ(rows[static_cast<std::size_t>(row)][title_column],
                  demo::novel_at(category, row)->title);
    }
    std::vector<CellMark> expected(15);
    expected[0] = {MarkKind::check, "已下载：" + complete, "已下载"};
    expected[1] = {MarkKind::half, "未下载完：" + partial + " (25%)", "未下载完"};
    EXPECT_EQ(title_marks(), expected);
    // Only the title cell carries the mark.
    EXPECT_EQ(ops.mark_of(main_controls::list_view, 0, catalogue::author_column), CellMark{});
}

TEST_F(NovelMarksTest, EachPageMarksItsOwnNovels) {
    const std::string second_page_first =
        record(*demo::novel_at(category, 15), State::complete, 10);
    list_page(1);
    EXPECT_EQ(title_marks(), std::vector<CellMark>(15));
    list_page(2);
    std::vector<CellMark> expected(15);
    expected[0] = {MarkKind::check, "已下载：" + second_page_first, "已下载"};
    EXPECT_EQ(title_marks(), expected);
}

// The author's 23 novels come on three results pages; the marks of the later pages land on
// their rows.
TEST_F(NovelMarksTest, SearchMarksTheRowsOfEveryResultsPage) {
    ops.set_text_of(main_controls::keyword, "云外客");
    ops.set_chosen_item(ui::Window::main, main_controls::search_kind, 2);
    catalogue->search_clicked();
    const auto rows = ops.rows_of(main_controls::list_view);
    ASSERT_EQ(rows.size(), 23u);
    const demo::Novel on_third_page = *demo::find_novel(std::stoi(rows[21][7]));
    const demo::Novel on_first_page = *demo::find_novel(std::stoi(rows[0][7]));
    const std::string third = record(on_third_page, State::partial, 1, 3);
    const std::string first = record(on_first_page, State::complete, 5);

    catalogue->search_clicked();
    ASSERT_EQ(ops.row_count(ui::Window::main, main_controls::list_view), 23);
    std::vector<CellMark> expected(23);
    expected[0] = {MarkKind::check, "已下载：" + first, "已下载"};
    expected[21] = {MarkKind::half, "未下载完：" + third + " (33%)", "未下载完"};
    EXPECT_EQ(title_marks(), expected);
}

// After a download ends the rows are marked afresh: a new record shows, a mark whose file went
// away goes, and the rows keep their texts and current row.
TEST_F(NovelMarksTest, RefreshFollowsTheHistory) {
    const std::string kept = record(*demo::novel_at(category, 0), State::complete, 7);
    const std::string removed = record(*demo::novel_at(category, 1), State::complete, 7);
    int told = 0;
    catalogue->set_rows_marked([&told] { ++told; });
    list_page(1);
    EXPECT_EQ(told, 1);
    ops.set_current_row(ui::Window::main, main_controls::list_view, 5);
    const auto rows = ops.rows_of(main_controls::list_view);

    std::filesystem::remove(removed);
    const std::string added = record(*demo::novel_at(category, 9), State::partial, 1, 2);
    catalogue->refresh_marks();
    EXPECT_EQ(told, 2);

    std::vector<CellMark> expected(15);
    expected[0] = {MarkKind::check, "已下载：" + kept, "已下载"};
    expected[9] = {MarkKind::half, "未下载完：" + added + " (50%)", "未下载完"};
    EXPECT_EQ(title_marks(), expected);
    EXPECT_EQ(ops.rows_of(main_controls::list_view), rows);
    EXPECT_EQ(ops.current_row(ui::Window::main, main_controls::list_view), 5);
}

// A download that ends while a listing still fills the list marks the rows there so far; the
// listing then marks all of its rows once they are in.
TEST_F(NovelMarksTest, RefreshNestedInAListingLeavesTheListingToFinish) {
    const std::string early = record(*demo::novel_at(category, 1), State::complete, 3);
    const std::string late = record(*demo::novel_at(category, 12), State::complete, 3);
    bool refreshed = false;
    ops.on_pending_messages([&] {
        if (!refreshed && ops.row_count(ui::Window::main, main_controls::list_view) == 4) {
            refreshed = true;
            catalogue->refresh_marks();
            EXPECT_EQ(ops.mark_of(main_controls::list_view, 1, title_column).kind, MarkKind::check);
        }
    });
    list_page(1);
    EXPECT_TRUE(refreshed);
    ASSERT_EQ(ops.row_count(ui::Window::main, main_controls::list_view), 15);
    std::vector<CellMark> expected(15);
    expected[1] = {MarkKind::check, "已下载：" + early, "已下载"};
    expected[12] = {MarkKind::check, "已下载：" + late, "已下载"};
    EXPECT_EQ(title_marks(), expected);
}

// Without a history nothing is marked.
TEST_F(NovelMarksTest, NoHistoryNoMarks) {
    record(*demo::novel_at(category, 0), State::complete, 3);
    catalogue->set_history(nullptr);
    list_page(1);
    catalogue->refresh_marks();
    EXPECT_EQ(title_marks(), std::vector<CellMark>(15));
}

}  // namespace
}  // namespace lorevane::testing
