#include "app/library_window.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "demo/cover_files.h"
#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "history/history.h"
#include "history/record_status.h"
#include "settings/user_folders.h"
#include "support/recording_window_operations.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

// The library window: its table model with its sorting and filter, and its actions on the
// selected rows, with a real history in a temporary data folder and the messages recorded.
namespace lorevane::app {
namespace {

using history::State;
using text::gbk;
namespace names = ui::library_controls;

const std::string site_url = "http://127.0.0.1:8790";

history::Record record_of(const std::string& id, const std::string& title, std::int64_t bytes,
                          State state, std::int64_t last_time) {
    history::Record record;
    record.site = site_url;
    record.id = id;
    record.title = gbk(title);
    record.path = gbk("/书库/" + title + ".zip");
    record.bytes = bytes;
    record.state = state;
    record.last_time = last_time;
    return record;
}

site::Novel listed_novel(const std::string& id, const std::string& author,
                         const std::string& time) {
    site::Novel novel;
    novel.id = id;
    novel.author = gbk(author);
    novel.time = gbk(time);
    return novel;
}

// A column of the model's rows, as shown.
std::vector<std::string> shown(const LibraryModel& model, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.push_back(model.index(row, column).data().toString().toStdString());
    return texts;
}

// A history in a temporary folder, each record written at its own last time.
class LibraryModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store->set_clock([this] { return now; });
    }

    void write(const history::Record& record) {
        now = record.last_time;
        store->download_ended(record);
    }

    void read_all(LibraryModel& model) {
        while (model.canFetchMore({})) model.fetchMore({});
    }

    testing::TempFolder data;
    std::unique_ptr<history::History> store =
        history::History::open(data.file("history.sqlite3"), nullptr);
    std::int64_t now = 0;
};

// Newest first; sizes and times sort by value, the rest by the text shown; the filter keeps the
// rows whose title or author, as shown, holds its text. The author comes from the main window's
// list, else from the record, and 有更新 from the list.
TEST_F(LibraryModelTest, SortsByValueAndFiltersByTitleOrAuthor) {
    std::vector<history::Record> records = {
        record_of("1", "星海", 9, State::complete, 300),
        record_of("2", "云外", 100, State::partial, 100),
        record_of("3", "Nova", 10, State::damaged, 200),
        record_of("4", "星槎", 2000, State::deleted, 400),
    };
    records[0].listing_time = gbk("2024-06-01");
    records[0].author = gbk("旧名");
    records[0].note = std::string(history::encrypted_note);
    records[1].author = gbk("旧作者");
    for (const history::Record& record : records) write(record);
    LibraryModel model;
    model.reload(store.get(), site_url,
                 {listed_novel("1", "云外客", "2024-07-02"), listed_novel("3", "某人", "")});

    using Column = LibraryModel::Column;
    EXPECT_EQ(shown(model, Column::title_column),
              (std::vector<std::string>{"星槎", "星海", "Nova", "云外"}));
    EXPECT_EQ(shown(model, Column::author_column),
              (std::vector<std::string>{"", "云外客", "某人", "旧作者"}));
    EXPECT_EQ(shown(model, Column::state_column),
              (std::vector<std::string>{std::string(history::state_label(State::deleted)),
                                        std::string(history::updated_label),
                                        std::string(history::state_label(State::damaged)),
                                        std::string(history::state_label(State::partial))}));
    // A record's note is in the state's tooltip, below the state.
    std::vector<std::string> tips;
    for (int row = 0; row < model.rowCount(); ++row) {
        tips.push_back(
            model.index(row, Column::state_column).data(Qt::ToolTipRole).toString().toStdString());
    }
    EXPECT_EQ(tips[1],
              std::string(history::updated_label) + "\n" + std::string(history::encrypted_note));
    EXPECT_EQ(tips[2], std::string(history::state_label(State::damaged)));

    const struct {
        Column column;
        Qt::SortOrder order;
        std::vector<std::string> titles;
    } sorts[] = {
        {Column::size_column, Qt::AscendingOrder, {"星海", "Nova", "云外", "星槎"}},
        {Column::size_column, Qt::DescendingOrder, {"星槎", "云外", "Nova", "星海"}},
        {Column::time_column, Qt::AscendingOrder, {"云外", "Nova", "星海", "星槎"}},
        {Column::title_column, Qt::AscendingOrder, {"Nova", "云外", "星槎", "星海"}},
        {Column::author_column, Qt::AscendingOrder, {"星槎", "星海", "云外", "Nova"}},
        {Column::state_column, Qt::AscendingOrder, {"星槎", "Nova", "星海", "云外"}},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(static_cast<int>(sort.column));
        model.sort(sort.column, sort.order);
        EXPECT_EQ(shown(model, Column::title_column), sort.titles);
    }

    model.sort(Column::size_column, Qt::AscendingOrder);
    const struct {
        const char* text;
        std::vector<std::string> titles;
    } filters[] = {
        {"星", {"星海", "星槎"}},
        {"云外", {"星海", "云外"}},  // 星海's author, 云外's title
        {"nOVA", {"Nova"}},
        {"某", {"Nova"}},
        {"旧作", {"云外"}},
        {"旧名", {}},  // recorded, but the list shows another author
        {"没有", {}},
        {" ", {"星海", "Nova", "云外", "星槎"}},
    };
    for (const auto& c : filters) {
        SCOPED_TRACE(c.text);
        model.set_filter_text(from_utf8(c.text));
        EXPECT_EQ(shown(model, Column::title_column), c.titles);
    }
}

// The rows are read a page at a time as the table asks for more, in the order chosen and under
// the filter, with no row lost or read twice where a page ends among equal values.
TEST_F(LibraryModelTest, ReadsAPageAtATimeAsTheTableAsksForMore) {
    constexpr int count = 600;
    for (int i = 0; i < count; ++i) {
        write(record_of(std::to_string(i), "第" + std::to_string(i) + "本", i % 7, State::complete,
                        1000 + i / 3));
    }
    LibraryModel model;
    model.reload(store.get(), site_url, {});
    EXPECT_EQ(model.rowCount(), LibraryModel::rows_per_page);
    EXPECT_TRUE(model.canFetchMore({}));
    read_all(model);
    ASSERT_EQ(model.rowCount(), count);
    for (int row = 0; row < count; ++row)
        EXPECT_EQ(model.record(row).id, std::to_string(count - 1 - row));

    model.sort(LibraryModel::size_column, Qt::AscendingOrder);
    EXPECT_EQ(model.rowCount(), LibraryModel::rows_per_page);
    read_all(model);
    ASSERT_EQ(model.rowCount(), count);
    std::set<std::string> ids;
    for (int row = 0; row < count; ++row) {
        ids.insert(model.record(row).id);
        if (row > 0) {
            EXPECT_LE(model.record(row - 1).bytes, model.record(row).bytes) << row;
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));

    // 第1本, 第10本 to 第19本, 第100本 to 第199本.
    model.set_filter_text(QStringLiteral("第1"));
    EXPECT_EQ(model.rowCount(), 111);
    EXPECT_FALSE(model.canFetchMore({}));
}

// A window on the history of a temporary data folder, which is also the home folder, so that the
// desktop's trash lies inside it.
class LibraryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = history::History::open(settings::history_path(), [this](const std::string& line) {
            diagnostics << line << '\n';
        });
        ASSERT_TRUE(store->usable()) << diagnostics.str();
        std::filesystem::create_directories(data.file("书"));
        window = std::make_unique<LibraryWindow>(
            LibrarySources{store.get(), &ops, site_url, [this] { return listed; }, &queue, nullptr,
                           [this](const history::Record& record) { read.push_back(record.id); }});
        queue.queue_novels = [this](const std::vector<site::Novel>& novels) {
            queued.push_back(novels);
        };
    }

    // A complete download of the demo novel with its archive in the folder, as `bytes` when
    // given; returns its path (UTF-8).
    std::string downloaded(int id, std::optional<std::string> bytes = std::nullopt) {
        const demo::Novel novel = *demo::find_novel(id);
        const std::string path = data.file("书/" + novel.title + ".zip");
        const std::string content = bytes.value_or(demo::novel_archive(novel));
        testing::write_file(path, content);
        history::Record record;
        record.site = record_site;
        record.id = std::to_string(id);
        record.title = gbk(novel.title);
        record.path = gbk(path);
        record.bytes = static_cast<std::int64_t>(content.size());
        record.full_size = record.bytes;
        record.state = State::complete;
        record.listing_time = gbk(novel.time);
        record.listing_size = gbk(novel.size);
        store->download_ended(record);
        return path;
    }

    // Selects the rows of the table whose title is among `titles`.
    void select(const std::vector<std::string>& titles) {
        auto* table = window->findChild<QTableView*>(from_utf8(names::table));
        ASSERT_NE(table, nullptr);
        table->clearSelection();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, LibraryModel::title_column);
            if (std::ranges::find(titles, index.data().toString().toStdString()) != titles.end())
                table->selectionModel()->select(
                    index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void click(std::string_view button) {
        auto* found = window->findChild<QPushButton*>(from_utf8(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }

    std::optional<history::Record> record(int id) const {
        return store->record(site_url, std::to_string(id));
    }

    testing::TempFolder data;
    // The site of the records `downloaded` writes.
    std::string record_site = site_url;
    testing::ScopedEnvironment data_home{"XDG_DATA_HOME", data.path()};
    testing::ScopedEnvironment home{"HOME", data.path()};
    std::ostringstream diagnostics;
    std::unique_ptr<history::History> store;
    testing::RecordingWindowOperations ops;
    QueueHooks queue;
    std::vector<std::vector<site::Novel>> queued;
    std::vector<std::string> read;  // the ids the reader was opened on
    std::vector<site::Novel> listed;
    std::unique_ptr<LibraryWindow> window;
};

// The trash takes the file whole only after the user agrees, and the record says 已删除.
TEST_F(LibraryWindowTest, MoveToTrashAsksThenMovesTheFileAndRecordsItDeleted) {
    const demo::Novel novel = *demo::find_novel(230001);
    const std::string path = downloaded(novel.id);
    const std::string content = testing::read_file(path);
    window->reload();
    select({novel.title});

    ops.answer_message_boxes({ui::answer_cancel});
    click(names::trash);
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].style, ui::style_ok_cancel);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(record(novel.id)->state, State::complete);

    click(names::trash);
    EXPECT_EQ(ops.message_boxes().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string trashed = data.file("Trash/files/" + novel.title + ".zip");
    EXPECT_TRUE(testing::read_file(trashed) == content);
    EXPECT_TRUE(std::filesystem::exists(data.file("Trash/info/" + novel.title + ".zip.trashinfo")));
    const std::optional<history::Record> after = record(novel.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, State::deleted);
    EXPECT_EQ(after->path, gbk(path));
    EXPECT_EQ(
        window->model().data(window->model().index(0, LibraryModel::state_column), Qt::DisplayRole),
        from_utf8(history::state_label(State::deleted)));
    EXPECT_EQ(diagnostics.str(), "");
}

// A reload reads the records and the list afresh, and the rows chosen before stay chosen.
TEST_F(LibraryWindowTest, ReloadFollowsTheHistoryAndKeepsTheChosenRows) {
    const demo::Novel first = *demo::find_novel(230001);
    const demo::Novel second = *demo::find_novel(230002);
    downloaded(first.id);
    downloaded(second.id);
    window->reload();
    select({second.title});

    const demo::Novel third = *demo::find_novel(230003);
    downloaded(third.id);
    site::Novel shown;
    shown.id = std::to_string(second.id);
    shown.author = gbk("新作者");
    listed = {shown};
    window->reload();

    auto* table = window->findChild<QTableView*>(from_utf8(names::table));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 3);
    const QModelIndexList chosen = table->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].data().toString().toStdString(), second.title);
    EXPECT_EQ(chosen[0].siblingAtColumn(LibraryModel::author_column).data().toString(),
              QStringLiteral("新作者"));
}

// A chosen row read on a later page stays chosen across a reload, after a record written since
// came first.
TEST_F(LibraryWindowTest, AChosenRowOnALaterPageStaysChosen) {
    for (int i = 0; i < LibraryModel::rows_per_page + 10; ++i)
        store->download_ended(
            record_of(std::to_string(i), "第" + std::to_string(i) + "本", 1, State::complete, 0));
    window->reload();
    auto* table = window->findChild<QTableView*>(from_utf8(names::table));
    ASSERT_NE(table, nullptr);
    while (window->model().canFetchMore({})) window->model().fetchMore({});
    const int last = window->model().rowCount() - 1;
    const std::string oldest = window->model().record(last).id;
    table->selectionModel()->select(window->model().index(last, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    store->download_ended(record_of("new", "新书", 1, State::complete, 0));
    window->reload();
    const QModelIndexList chosen = table->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(window->model().record(chosen[0].row()).id, oldest);
}

// 校验 reads each selected download through: a whole one is told so, a damaged one is moved aside
// and recorded damaged under its new name, as a download that arrived damaged is.
TEST_F(LibraryWindowTest, VerifyTellsEachResultAndMovesADamagedFileAside) {
    const demo::Novel whole = *demo::find_novel(230001);
    const demo::Novel broken = *demo::find_novel(230002);
    const demo::Novel encrypted = *demo::find_novel(230003);
    downloaded(whole.id);
    std::string garbled = demo::novel_archive(broken);
    garbled.replace(garbled.size() / 2, 64, std::string(64, 'x'));
    const std::string broken_path = downloaded(broken.id, garbled);
    const std::string encrypted_path = downloaded(
        encrypted.id, testing::read_file(std::string(LOREVANE_TEST_ARCHIVES) + "/zipcrypto.zip"));
    window->reload();
    select({whole.title, broken.title, encrypted.title});

    click(names::verify);
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    const std::string& report = ops.message_boxes()[0].text;
    EXPECT_NE(report.find(whole.title + "：完好"), std::string::npos) << report;
    EXPECT_NE(report.find(broken.title + "：损坏"), std::string::npos) << report;
    EXPECT_NE(report.find(encrypted.title + "：完好，" + std::string(history::encrypted_note)),
              std::string::npos)
        << report;
    EXPECT_EQ(record(whole.id)->state, State::complete);
    EXPECT_EQ(record(whole.id)->note, "");
    EXPECT_EQ(record(encrypted.id)->state, State::complete);
    EXPECT_EQ(record(encrypted.id)->path, gbk(encrypted_path));
    EXPECT_EQ(record(encrypted.id)->note, history::encrypted_note);
    const std::optional<history::Record> damaged = record(broken.id);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->state, State::damaged);
    EXPECT_NE(damaged->path, gbk(broken_path));
    EXPECT_TRUE(testing::read_file(text::to_utf8(damaged->path)) == garbled);
    EXPECT_FALSE(std::filesystem::exists(broken_path));
}

// Open and its folder go to the desktop's default programs; 重新下载 hands the novels to the
// queue, as the main window lists them when it does and as the history knows them otherwise.
TEST_F(LibraryWindowTest, OpenOpenFolderAndDownloadAgainActOnTheSelectedRows) {
    const demo::Novel first = *demo::find_novel(230001);
    const demo::Novel second = *demo::find_novel(230002);
    const std::string first_path = downloaded(first.id);
    const std::string second_path = downloaded(second.id);
    listed = {listed_novel("230002", second.author, "2024-07-02")};
    window->reload();
    select({first.title, second.title});

    click(names::open);
    click(names::open_folder);
    const auto address = [](const std::string& path) {
        return QUrl::fromLocalFile(from_utf8(path)).toString(QUrl::FullyEncoded).toStdString();
    };
    std::vector<std::string> expected = {address(first_path), address(second_path),
                                         address(data.file("书"))};
    std::vector<std::string> opened = ops.opened_addresses();
    std::ranges::sort(expected.begin(), expected.end() - 1);
    std::ranges::sort(opened.begin(), opened.end() - 1);
    EXPECT_EQ(opened, expected);

    click(names::download_again);
    ASSERT_EQ(queued.size(), 1u);
    std::vector<std::pair<std::string, std::string>> novels;  // id, time
    for (const site::Novel& novel : queued[0]) novels.emplace_back(novel.id, novel.time);
    std::ranges::sort(novels);
    EXPECT_EQ(novels, (std::vector<std::pair<std::string, std::string>>{{"230001", gbk(first.time)},
                                                                        {"230002", "2024-07-02"}}));
    EXPECT_TRUE(ops.message_boxes().empty());
}

// 阅读 opens the reader on each complete download and says why the others cannot be read; Enter
// on a row reads a complete download and opens any other file with the desktop's program, and
// 进度 shows where the reader left each book.
TEST_F(LibraryWindowTest, ReadOpensTheReaderOnCompleteDownloads) {
    const demo::Novel whole = *demo::find_novel(230001);
    downloaded(whole.id);
    history::Record partial = record_of("9", "半本", 1, State::partial, 0);
    partial.path = gbk(data.file("书/半本.zip"));
    testing::write_file(data.file("书/半本.zip"), "P");
    store->download_ended(partial);
    ASSERT_TRUE(store->set_place(site_url, "230001", {250, 2, "第二章 夜行", "他推开门", 1000}));
    window->reload();
    auto* table = window->findChild<QTableView*>(from_utf8(names::table));
    ASSERT_NE(table, nullptr);

    select({whole.title, "半本"});
    click(names::read);
    EXPECT_EQ(read, std::vector<std::string>{"230001"});
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes().back().text,
              "半本：" + std::string(history::state_label(State::partial)) + "，不能阅读");

    const struct {
        std::string title;
        std::vector<std::string> read;
        std::size_t opened;
    } rows[] = {{whole.title, {"230001", "230001"}, 0}, {"半本", {"230001", "230001"}, 1}};
    for (const auto& row : rows) {
        select({row.title});
        table->setCurrentIndex(table->selectionModel()->selectedRows().front());
        emit table->activated(table->currentIndex());
        EXPECT_EQ(read, row.read) << row.title;
        EXPECT_EQ(ops.opened_addresses().size(), row.opened) << row.title;
    }

    std::map<std::string, std::string> progress;
    for (int r = 0; r < window->model().rowCount(); ++r)
        progress
            [window->model().index(r, LibraryModel::title_column).data().toString().toStdString()] =
                window->model()
                    .index(r, LibraryModel::progress_column)
                    .data()
                    .toString()
                    .toStdString();
    EXPECT_EQ(progress[whole.title], "25.0% 第二章 夜行");
    EXPECT_EQ(progress["半本"], "");
}

// 导出 TXT… and 导出 EPUB… ask for the folder once and write each complete download there, off
// the window's thread; one message names each file written, why a book whose file is gone has
// none, and the rows that are not complete downloads.
TEST_F(LibraryWindowTest, ExportWritesEachBookIntoTheFolderChosenOnce) {
    const demo::Novel novel = *demo::find_novel(230001);
    const demo::Novel gone = *demo::find_novel(230002);
    downloaded(novel.id);
    std::filesystem::remove(downloaded(gone.id));
    store->download_ended(record_of("9", "半本", 1, State::partial, 0));
    const std::string folder = data.file("导出");
    std::filesystem::create_directories(folder);
    window->reload();
    select({novel.title, gone.title, "半本"});
    ops.answer_folder_dialogs({folder});

    const std::string txt = folder + "/" + novel.title + ".txt";
    const std::string epub = folder + "/" + novel.title + ".epub";
    for (const auto& [button, written] :
         {std::pair{names::export_txt, txt}, std::pair{names::export_epub, epub}}) {
        const std::size_t told = ops.message_boxes().size();
        click(button);
        ASSERT_TRUE(ops.process_messages_until([&] { return !window->exporting(); }));
        ASSERT_EQ(ops.message_boxes().size(), told + 1);
        const std::string& report = ops.message_boxes().back().text;
        EXPECT_NE(report.find(novel.title + "：已写入 " + written), std::string::npos) << report;
        EXPECT_NE(report.find(gone.title + "：无法导出（"), std::string::npos) << report;
        EXPECT_NE(report.find("半本：" + std::string(history::state_label(State::partial))),
                  std::string::npos)
            << report;
    }
    // Before any choice the dialog opens on the download folder.
    EXPECT_EQ(ops.folder_dialog_starts(),
              std::vector<std::string>{settings::default_download_folder()});

    const std::string text = testing::read_file(txt);
    EXPECT_TRUE(text.starts_with("《" + novel.title + "》\n作者：" + novel.author + "\n")) << text;
    // The last chapter's heading as the site wrote it, on a line of its own.
    const std::string source = demo::novel_text(novel);
    const std::size_t last = source.rfind("\r\n第") + 2;
    const std::string last_chapter = source.substr(last, source.find("\r\n", last) - last);
    EXPECT_NE(text.find("\n" + last_chapter + "\n"), std::string::npos) << last_chapter;
    // A zip whose first entry is the stored mimetype, with its central directory at the end.
    const std::string book = testing::read_file(epub);
    EXPECT_TRUE(book.starts_with("PK\x03\x04"));
    EXPECT_EQ(book.substr(30, 28), "mimetypeapplication/epub+zip");
    EXPECT_NE(book.rfind("PK\x05\x06"), std::string::npos);
}

// The folder chosen is kept in the history's file: the next run's first export asks again, on
// that folder; a cancelled choice exports nothing and keeps the folder chosen before.
TEST_F(LibraryWindowTest, TheExportFolderChosenIsOfferedAtTheNextRun) {
    const demo::Novel novel = *demo::find_novel(230001);
    downloaded(novel.id);
    const std::string first = data.file("第一处");
    const std::string second = data.file("第二处");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    ops.answer_folder_dialogs({first});
    const auto export_in_a_new_run = [&] {
        window.reset();
        store = history::History::open(settings::history_path(), {});
        window = std::make_unique<LibraryWindow>(
            LibrarySources{store.get(), &ops, site_url, [this] { return listed; }, &queue});
        window->reload();
        select({novel.title});
        click(names::export_txt);
        ASSERT_TRUE(ops.process_messages_until([&] { return !window->exporting(); }));
    };
    export_in_a_new_run();
    export_in_a_new_run();  // cancelled
    ops.answer_folder_dialogs({second});
    export_in_a_new_run();
    EXPECT_EQ(ops.folder_dialog_starts(),
              (std::vector<std::string>{settings::default_download_folder(), first, first}));
    EXPECT_TRUE(std::filesystem::exists(first + "/" + novel.title + ".txt"));
    EXPECT_TRUE(std::filesystem::exists(second + "/" + novel.title + ".txt"));
    EXPECT_EQ(ops.message_boxes().size(), 2u);
}

// An EPUB's cover is the archive's picture, else the one the site's post page shows, fetched off
// the window's thread, else none: for a page without a picture, a picture the site does not
// have, and a record of another site, which this site is not asked about.
TEST_F(LibraryWindowTest, AnEpubTakesTheSitesCoverWhenTheArchiveHasNone) {
    demo::DemoSite site;
    ASSERT_TRUE(site.start(0));
    net::Session session;
    session.set_limits(
        {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(10)});
    window = std::make_unique<LibraryWindow>(LibrarySources{
        store.get(), &ops, site.base_url(), [this] { return listed; }, &queue, &session});
    struct Case {
        int id;
        bool this_site;
        const char* cover_file;  // in the EPUB, or null for none
        std::string_view picture;
    };
    const Case cases[] = {
        {230001, true, "OEBPS/cover.png", demo::embedded_file("cover-1.png")},
        // Its archive holds cover-0.jpg; the site's page shows another picture.
        {230013, true, "OEBPS/cover.jpg", demo::embedded_file("cover-0.jpg")},
        {230004, true, nullptr, {}},  // the page shows no cover
        {demo::missing_cover_id, true, nullptr, {}},
        {demo::broken_cover_id, true, nullptr, {}},  // the site's picture is cut short
        {230002, false, nullptr, {}},
    };
    std::vector<std::string> titles;
    for (const Case& c : cases) {
        record_site = c.this_site ? site.base_url() : site_url;
        downloaded(c.id);
        titles.push_back(demo::find_novel(c.id)->title);
    }
    window->reload();
    select(titles);
    ops.answer_folder_dialogs({data.path()});
    click(names::export_epub);
    ASSERT_TRUE(ops.process_messages_until([&] { return !window->exporting(); }));

    const std::vector<std::string> requests = site.request_log();
    const auto asked = [&requests](const std::string& what) {
        return std::ranges::any_of(requests, [&](const std::string& line) {
            return line.find(what) != std::string::npos;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string book =
            testing::read_file(data.file(demo::find_novel(c.id)->title + ".epub"));
        ASSERT_FALSE(book.empty());
        // The picture is stored, so its bytes stand in the file as they are.
        if (c.cover_file != nullptr) {
            EXPECT_NE(book.find(c.cover_file), std::string::npos);
            EXPECT_NE(book.find(c.picture), std::string::npos);
        } else {
            EXPECT_EQ(book.find("OEBPS/cover."), std::string::npos);
        }
        const bool archive_has_one = demo::has_two_texts_and_a_cover(*demo::find_novel(c.id));
        EXPECT_EQ(asked("/post/" + std::to_string(c.id)), c.this_site && !archive_has_one);
    }
}

// A window destroyed while it exports stops and waits for the export; what the worker still
// posts is dropped without touching the window.
TEST_F(LibraryWindowTest, DestroyingTheWindowWhileItExportsIsSafe) {
    const demo::Novel novel = *demo::find_novel(230001);
    downloaded(novel.id);
    window->reload();
    select({novel.title});
    ops.answer_folder_dialogs({data.path()});
    click(names::export_epub);
    window.reset();
    ops.process_messages_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(ops.message_boxes().empty());
}

}  // namespace
}  // namespace lorevane::app
