// The program end to end: the real main window, built and wired as the program builds it, on
// the demo site, with the desktop's dialogs and browser answered and recorded by the test.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/library_window.h"
#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_text.h"
#include "app/qt_window_operations.h"
#include "app/reader_window.h"
#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "history/history.h"
#include "history/record_status.h"
#include "net/session.h"
#include "program_version.h"
#include "settings/user_folders.h"
#include "support/qt_input.h"
#include "support/scoped_environment.h"
#include "support/scripted_desktop.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

using Clock = std::chrono::steady_clock;
namespace main_controls = ui::main_controls;

const auto qt = from_utf8;

// Remembers when a widget was first painted.
class PaintWatch : public QObject {
  public:
    std::optional<Clock::time_point> first_paint;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !first_paint) first_paint = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

// The demo site and the program on it, started as a user starts it.
class ProgramTest : public ::testing::Test {
  protected:
    void TearDown() override {
        library.reset();
        if (windows) windows->destroy_window(ui::Window::main);
    }

    // Starts the demo site (listing `offered_version` on its version page, when given) and
    // then the program, whose version page is `update_page_url` or the site's.
    void start(const std::string& offered_version = {}, std::string version_page = {}) {
        site.set_offered_version(offered_version);
        site.set_request_listener([this](const std::string& line) {
            if (line.find(" /releases ") != std::string::npos) {
                Clock::rep none = 0;
                version_page_fetched.compare_exchange_strong(
                    none, Clock::now().time_since_epoch().count());
            }
        });
        ASSERT_TRUE(site.start(0));
        update_page_url = version_page.empty() ? site.base_url() + "/releases" : version_page;

        windows = std::make_unique<QtWindowOperations>();
        windows->set_desktop(desktop);
        session = std::make_unique<net::Session>([this] {
            const QCursor* cursor = QApplication::overrideCursor();
            cursors_while_waiting.push_back(cursor == nullptr ? Qt::ArrowCursor : cursor->shape());
            windows->process_pending_messages();
            return true;
        });
        events = std::make_unique<MainWindowEvents>(
            *windows, *session, Configuration{site.base_url(), update_page_url, program_version},
            nullptr, history.get());
        windows->set_window_builder(ui::Window::main, [this] {
            auto* made = new MainWindow;
            made->installEventFilter(&paint_watch);
            route_events(*made, *events);
            return made;
        });
        windows->load_window(ui::Window::main);
        window = windows->window(ui::Window::main);
        ASSERT_NE(window, nullptr);
    }

    template <typename Control>
    Control* control(std::string_view name) {
        auto* found = qobject_cast<Control*>(window->control(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString text_of(std::string_view name) {
        if (auto* line = qobject_cast<QLineEdit*>(window->control(name))) return line->text();
        if (auto* box = qobject_cast<QPlainTextEdit*>(window->control(name)))
            return box->toPlainText();
        if (auto* combo = qobject_cast<QComboBox*>(window->control(name)))
            return combo->currentText();
        ADD_FAILURE() << name;
        return {};
    }

    void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        testing::click_row(control<QTreeWidget>(main_controls::list_view), row, modifiers);
    }

    // A download history in a data folder of the test's own, opened as the program opens it.
    void open_history() {
        data.emplace();
        data_home.emplace("XDG_DATA_HOME", data->path());
        history = history::History::open(settings::history_path(), [this](const std::string& line) {
            history_diagnostics << line << '\n';
        });
    }

    // The record of `novel`'s file at `path` (UTF-8), `bytes` long, on the site the program
    // runs on.
    history::Record record_of(const demo::Novel& novel, const std::string& path, std::int64_t bytes,
                              history::State state) const {
        history::Record record;
        record.site = site.base_url();
        record.id = std::to_string(novel.id);
        record.title = text::gbk(novel.title);
        record.path = text::gbk(path);
        record.bytes = bytes;
        record.state = state;
        return record;
    }

    // Page 1 of 都市·娱乐, chosen by keys.
    void list_first_page() {
        testing::press_key(control<QComboBox>(main_controls::category), Qt::Key_Down);
        testing::press_key(control<QComboBox>(main_controls::page), Qt::Key_Down);
        QApplication::processEvents();
    }

    // The queue's hooks, recording what they are handed, and the library opened as the
    // program opens it.
    void hook_queue_and_library() {
        queue.queue_novels = [this](const std::vector<site::Novel>& novels) {
            std::vector<std::string> ids;
            for (const site::Novel& novel : novels) ids.push_back(novel.id);
            queued.push_back(ids);
        };
        queue.open_queue_window = [this] { ++queue_windows; };
        events->set_queue(&queue);
        events->set_library_opener([this] {
            show_library(library, {history.get(), windows.get(), site.base_url(),
                                   [this] { return events->novels().novels(); }, &queue, nullptr,
                                   [this](const history::Record& record) {
                                       readers.open(reader_sources(record, history.get()));
                                   }});
        });
        events->set_reader_opener([this](const history::Record& record) {
            opened_readers.push_back(readers.open(reader_sources(record, history.get())));
        });
    }

    // The ids of the demo novels at these indexes of 都市·娱乐.
    static std::vector<std::string> ids_at(std::initializer_list<int> indexes) {
        std::vector<std::string> ids;
        for (const int index : indexes)
            ids.push_back(std::to_string(demo::novel_at(*demo::find_category(23), index)->id));
        return ids;
    }

    // The texts of column `column` of every row of the list.
    std::vector<std::string> column_of_list(int column) {
        auto* list = control<QTreeWidget>(main_controls::list_view);
        std::vector<std::string> texts;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            texts.push_back(list->topLevelItem(row)->text(column).toStdString());
        }
        return texts;
    }

    demo::DemoSite site;
    // The shape of the cursor each time a handler let pending messages run.
    std::vector<Qt::CursorShape> cursors_while_waiting;
    // When the site saw the first request for the version page, on the clock's count; 0: never.
    std::atomic<Clock::rep> version_page_fetched{0};
    std::string update_page_url;
    testing::ScriptedDesktop desktop;
    PaintWatch paint_watch;
    // The download history the list's marks come from, its data folder, and what it says; none
    // unless a test opens one.
    std::optional<testing::TempFolder> data;
    std::optional<testing::ScopedEnvironment> data_home;
    std::ostringstream history_diagnostics;
    std::unique_ptr<history::History> history;
    std::unique_ptr<QtWindowOperations> windows;
    std::unique_ptr<net::Session> session;
    std::unique_ptr<MainWindowEvents> events;
    ProgramWindow* window = nullptr;
    QueueHooks queue;
    std::vector<std::vector<std::string>> queued;  // the ids of each hand-over
    int queue_windows = 0;
    std::unique_ptr<LibraryWindow> library;
    ReaderWindows readers;
    std::vector<ReaderWindow*> opened_readers;
};

TEST_F(ProgramTest, StartsWithTheWindowOnScreenAndNoMessageWhenNoNewerVersionIsListed) {
    start();
    EXPECT_TRUE(desktop.message_boxes().empty());
    EXPECT_TRUE(desktop.opened_addresses().empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), qt("Lorevane by Tamsoril"));
    ASSERT_NE(version_page_fetched.load(), 0);
    ASSERT_TRUE(paint_watch.first_paint.has_value());
    EXPECT_LT(paint_watch.first_paint->time_since_epoch().count(), version_page_fetched.load());
    EXPECT_EQ(text_of(main_controls::search_kind), qt("书名和作者"));
    EXPECT_EQ(text_of(main_controls::category), "");
    EXPECT_EQ(text_of(main_controls::title), "*");
}

TEST_F(ProgramTest, NewerVersionIsOfferedAndOkOpensTheVersionPage) {
    desktop.answer_message_boxes({ui::answer_ok});
    start("1.08");
    ASSERT_EQ(desktop.message_boxes().size(), 1u);
    EXPECT_EQ(desktop.message_boxes()[0].text, "网站有新版本1.08可用是否前往更新？");
    EXPECT_EQ(desktop.message_boxes()[0].style, ui::style_ok_cancel);
    EXPECT_EQ(desktop.message_boxes()[0].title, "提示");
    EXPECT_EQ(desktop.opened_addresses(), std::vector<std::string>{update_page_url});
    EXPECT_EQ(text_of(main_controls::search_kind), qt("书名和作者"));
}

TEST_F(ProgramTest, CancellingTheOfferOpensNothing) {
    desktop.answer_message_boxes({ui::answer_cancel});
    start("1.10");
    ASSERT_EQ(desktop.message_boxes().size(), 1u);
    EXPECT_EQ(desktop.message_boxes()[0].text, "网站有新版本1.1可用是否前往更新？");
    EXPECT_TRUE(desktop.opened_addresses().empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ProgramTest, UnreachableVersionPageTellsTheUserOnceAndTheWindowThenWorks) {
    start({}, "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/releases");
    ASSERT_EQ(desktop.message_boxes().size(), 1u);
    EXPECT_EQ(desktop.message_boxes()[0].text, "请检查网络连接是否正常");
    EXPECT_EQ(desktop.message_boxes()[0].title, "信息：");
    testing::press_key(control<QComboBox>(main_controls::category), Qt::Key_Down);
    EXPECT_EQ(control<QComboBox>(main_controls::page)->count(), 150);
    EXPECT_EQ(desktop.message_boxes().size(), 1u);
}

TEST_F(ProgramTest, BrowsingACategoryAPageAndANovelsDetails) {
    start();
    const demo::Category& category = *demo::find_category(23);

    cursors_while_waiting.clear();
    testing::press_key(control<QComboBox>(main_controls::category), Qt::Key_Down);  // 都市·娱乐
    EXPECT_EQ(text_of(main_controls::category), qt("都市·娱乐"));
    // The busy cursor shows while the handler waits on the site, and goes when it is done.
    EXPECT_FALSE(cursors_while_waiting.empty());
    for (const Qt::CursorShape shape : cursors_while_waiting) EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(control<QComboBox>(main_controls::page)->count(), category.page_count);

    testing::press_key(control<QComboBox>(main_controls::page), Qt::Key_Down);  // page 1
    QApplication::processEvents();
    auto* list = control<QTreeWidget>(main_controls::list_view);
    ASSERT_EQ(list->topLevelItemCount(), 15);
    for (int row = 0; row < 15; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(1), qt(demo::novel_at(category, row)->title));
    }
    // Row 0 is current and its details show without a click; the synopsis reads as text.
    const demo::Novel first = *demo::novel_at(category, 0);
    EXPECT_EQ(text_of(main_controls::title), qt(first.title));
    EXPECT_EQ(text_of(main_controls::author), qt(first.author));
    const QString synopsis = text_of(main_controls::synopsis);
    EXPECT_FALSE(synopsis.isEmpty());
    for (const char* markup : {"&nbsp;", "<br", "&amp;", " "}) {
        EXPECT_FALSE(synopsis.contains(qt(markup))) << markup;
    }
    EXPECT_TRUE(synopsis.contains('\n'));
    auto* picture = control<QLabel>(main_controls::picture);
    EXPECT_FALSE(picture->pixmap().isNull());

    // A click on the fourth row, whose post page has no cover: the placeholder shows.
    ASSERT_EQ(demo::novel_at(category, 3)->cover, demo::CoverShape::none);
    click_row(3);
    EXPECT_EQ(text_of(main_controls::title), qt(demo::novel_at(category, 3)->title));
    EXPECT_FALSE(picture->pixmap().isNull());

    control<QPushButton>(main_controls::next_page)->click();
    EXPECT_EQ(text_of(main_controls::page), "2");
    ASSERT_EQ(list->topLevelItemCount(), 15);
    EXPECT_EQ(list->topLevelItem(0)->text(1), qt(demo::novel_at(category, 15)->title));
    EXPECT_EQ(text_of(main_controls::title), qt(demo::novel_at(category, 15)->title));
    EXPECT_TRUE(desktop.message_boxes().empty());
}

// The search button and Enter in the search box run the same search.
TEST_F(ProgramTest, SearchingFindsEveryResultPageAndReports) {
    start();
    auto* keyword = control<QLineEdit>(main_controls::keyword);
    const std::function<void()> ways[] = {
        [this] { control<QPushButton>(main_controls::search_button)->click(); },
        [keyword] { testing::press_key(keyword, Qt::Key_Return); },
    };
    for (const auto& search : ways) {
        const std::size_t boxes = desktop.message_boxes().size();
        windows->delete_all_rows(ui::Window::main, main_controls::list_view);
        keyword->setText(qt("云外客"));
        search();
        ASSERT_EQ(desktop.message_boxes().size(), boxes + 1);
        EXPECT_EQ(desktop.message_boxes().back().title, "耗时");
        EXPECT_NE(desktop.message_boxes().back().text.find("已找到 23个符合你搜索的结果"),
                  std::string::npos);
        EXPECT_EQ(control<QTreeWidget>(main_controls::list_view)->topLevelItemCount(), 23);
        for (const std::string& author : column_of_list(2)) EXPECT_EQ(author, "云外客");
        EXPECT_EQ(text_of(main_controls::author), qt("云外客"));
    }
}

// A listing marks the title cells of the novels the history has a download of, in the list's
// model as views and screen readers read it: the text stays, a symbol, a tooltip and an
// accessible description come with it. A download whose file is gone shows nothing.
TEST_F(ProgramTest, ListedNovelsWithADownloadCarryAMarkInTheirTitleCell) {
    testing::TempFolder files;
    open_history();
    ASSERT_TRUE(history->usable()) << history_diagnostics.str();
    start();
    const demo::Category& category = *demo::find_category(23);
    const auto download = [&](int index, history::State state, int on_disk, int full_size) {
        const demo::Novel novel = *demo::novel_at(category, index);
        history::Record record = record_of(novel, files.file(novel.title + ".zip"), on_disk, state);
        record.full_size = full_size;
        testing::write_file(files.file(novel.title + ".zip"), std::string(on_disk, 'z'));
        history->download_ended(record);
        return files.file(novel.title + ".zip");
    };
    const std::string complete = download(0, history::State::complete, 40, 40);
    const std::string partial = download(1, history::State::partial, 250, 1000);
    std::filesystem::remove(download(2, history::State::complete, 40, 40));

    testing::press_key(control<QComboBox>(main_controls::category), Qt::Key_Down);
    testing::press_key(control<QComboBox>(main_controls::page), Qt::Key_Down);
    auto* list = control<QTreeWidget>(main_controls::list_view);
    ASSERT_EQ(list->topLevelItemCount(), 15);

    struct Expected {
        QString tooltip;
        QString description;
    };
    const Expected marks[] = {
        {qt("已下载：" + complete), qt("已下载")},
        {qt("未下载完：" + partial + " (25%)"), qt("未下载完")},
    };
    for (int row = 0; row < 15; ++row) {
        SCOPED_TRACE(row);
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->data(1, Qt::DisplayRole).toString(),
                  qt(demo::novel_at(category, row)->title));
        const QVariant decoration = item->data(1, Qt::DecorationRole);
        const QVariant tooltip = item->data(1, Qt::ToolTipRole);
        const QVariant description = item->data(1, Qt::AccessibleDescriptionRole);
        if (row < std::ssize(marks)) {
            EXPECT_FALSE(decoration.value<QIcon>().isNull());
            EXPECT_EQ(tooltip.toString(), marks[row].tooltip);
            EXPECT_EQ(description.toString(), marks[row].description);
        } else {
            EXPECT_FALSE(decoration.isValid());
            EXPECT_FALSE(tooltip.isValid());
            EXPECT_FALSE(description.isValid());
        }
    }
    // The two marks differ to the eye.
    EXPECT_NE(list->topLevelItem(0)->icon(1).pixmap(16).toImage(),
              list->topLevelItem(1)->icon(1).pixmap(16).toImage());
}

// Ctrl and Shift choose several rows, by mouse and by keys; the details follow the focused row
// as with one. Ctrl+Return and the list menu hand the chosen novels, in row order, to the queue.
TEST_F(ProgramTest, ChosenRowsGoToTheQueueByKeysAndMenu) {
    start();
    hook_queue_and_library();
    list_first_page();
    auto* list = control<QTreeWidget>(main_controls::list_view);
    ASSERT_EQ(list->topLevelItemCount(), 15);
    const demo::Category& category = *demo::find_category(23);

    click_row(5);
    click_row(1, Qt::ControlModifier);
    click_row(3, Qt::ControlModifier);
    EXPECT_EQ(text_of(main_controls::title), qt(demo::novel_at(category, 3)->title));
    testing::press_key(list, Qt::Key_Return, Qt::ControlModifier);

    click_row(2);
    click_row(4, Qt::ShiftModifier);
    EXPECT_EQ(text_of(main_controls::title), qt(demo::novel_at(category, 4)->title));
    auto* menu_entry = window->findChild<QAction*>(qt(ui::main_actions::queue));
    ASSERT_NE(menu_entry, nullptr);
    menu_entry->trigger();

    click_row(7);
    testing::press_key(list, Qt::Key_Down, Qt::ShiftModifier);
    testing::press_key(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(text_of(main_controls::title), qt(demo::novel_at(category, 9)->title));
    testing::press_key(list, Qt::Key_Return, Qt::ControlModifier);

    // Ctrl+Return anywhere in the window; a plain click chooses one row again.
    click_row(0);
    testing::press_key(control<QLineEdit>(main_controls::keyword), Qt::Key_Return,
                       Qt::ControlModifier);

    EXPECT_EQ(queued, (std::vector<std::vector<std::string>>{ids_at({1, 3, 5}), ids_at({2, 3, 4}),
                                                             ids_at({7, 8, 9}), ids_at({0})}));
    // No download window was asked for: Ctrl+Return is not Return.
    EXPECT_TRUE(desktop.message_boxes().empty());
    EXPECT_EQ(windows->window(ui::Window::download), nullptr);
}

// The list's menu offers the four entries; Ctrl+J opens the queue's window and Ctrl+L the
// library, which shows the history and whose closing leaves the program as it was.
TEST_F(ProgramTest, TheListMenuAndTheWindowKeys) {
    open_history();
    history::Record record;
    record.site = "http://127.0.0.1:1";
    record.id = "1";
    record.title = text::gbk("旧书");
    record.path = text::gbk(data->file("旧书.zip"));
    history->download_ended(record);
    start();
    hook_queue_and_library();
    list_first_page();
    auto* list = control<QTreeWidget>(main_controls::list_view);

    auto* main_window = qobject_cast<MainWindow*>(window);
    ASSERT_NE(main_window, nullptr);
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(20, 20),
                            list->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(list->viewport(), &press);
    QMenu* menu = main_window->list_menu();
    EXPECT_TRUE(menu->isVisible());
    std::vector<std::string> entries;
    for (const QAction* action : menu->actions()) entries.push_back(action->text().toStdString());
    menu->close();
    std::vector<std::string> expected;
    for (const ui::ActionLayout& layout : ui::main_list_actions())
        expected.emplace_back(layout.text);
    EXPECT_EQ(entries, expected);

    testing::press_key(list, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(queue_windows, 1);
    EXPECT_EQ(library, nullptr);

    testing::press_key(list, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->isVisible());
    EXPECT_EQ(library->windowTitle(), qt(ui::library_title));
    ASSERT_EQ(library->model().rowCount(), 1);
    EXPECT_EQ(library->model().index(0, LibraryModel::title_column).data().toString(), qt("旧书"));
    library->close();
    QApplication::processEvents();
    EXPECT_FALSE(windows->ending());
    EXPECT_FALSE(window->is_closed());
    EXPECT_EQ(queue_windows, 1);
    EXPECT_TRUE(queued.empty());
}

// A novel downloaded when the listing showed one time, listed now with another, is marked 有更新
// in the list (the tooltip gives both times) and in the library.
TEST_F(ProgramTest, ANovelTheSiteChangedSinceItsDownloadIsMarkedUpdated) {
    testing::TempFolder files;
    open_history();
    ASSERT_TRUE(history->usable()) << history_diagnostics.str();
    const demo::Category& category = *demo::find_category(23);
    const demo::Novel novel = *demo::novel_at(category, 0);
    const std::string path = files.file(novel.title + ".zip");
    testing::write_file(path, "zip");
    start();
    history::Record record = record_of(novel, path, 3, history::State::complete);
    record.listing_time = text::gbk(novel.time);
    record.listing_size = text::gbk(novel.size);
    history->download_started(record);
    history->download_ended(record);
    site.set_archive_edition(2);
    hook_queue_and_library();
    list_first_page();

    auto* list = control<QTreeWidget>(main_controls::list_view);
    ASSERT_EQ(list->topLevelItemCount(), 15);
    const std::string listed_time = demo::in_edition(novel, 2).time;
    ASSERT_NE(listed_time, novel.time);
    const QTreeWidgetItem* item = list->topLevelItem(0);
    EXPECT_EQ(item->text(1), qt(novel.title));
    EXPECT_FALSE(item->icon(1).isNull());
    EXPECT_EQ(item->data(1, Qt::AccessibleDescriptionRole).toString(), qt(history::updated_label));
    EXPECT_EQ(item->toolTip(1), qt("有更新：" + path + "\n下载时：" + novel.time + " " +
                                   novel.size + "\n列表中：" + listed_time + " " + novel.size));

    testing::press_key(list, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->model().rowCount(), 1);
    EXPECT_EQ(library->model().index(0, LibraryModel::state_column).data().toString(),
              qt(history::updated_label));
    EXPECT_EQ(library->model().index(0, LibraryModel::author_column).data().toString(),
              qt(novel.author));
}

// 阅读 (Ctrl+R) on the list opens the reader, titled with the novel's title, on a novel the
// history has whole; on one it does not, it says so and opens nothing.
TEST_F(ProgramTest, ReadOpensTheReaderOnANovelDownloadedWhole) {
    testing::TempFolder files;
    const testing::ScopedEnvironment cache_home{"XDG_CACHE_HOME", files.file("cache")};
    open_history();
    const demo::Category& category = *demo::find_category(23);
    const demo::Novel novel = *demo::novel_at(category, 0);
    const std::string path = files.file(novel.title + ".zip");
    const std::string archive = demo::novel_archive(novel);
    testing::write_file(path, archive);
    // Recorded for the site once it runs.
    start();
    history::Record record =
        record_of(novel, path, static_cast<std::int64_t>(archive.size()), history::State::complete);
    history->download_ended(record);
    hook_queue_and_library();
    list_first_page();
    auto* list = control<QTreeWidget>(main_controls::list_view);

    click_row(1);
    testing::press_key(list, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(opened_readers.empty());
    ASSERT_EQ(desktop.message_boxes().size(), 1u);
    EXPECT_NE(desktop.message_boxes()[0].text.find("下载完后才能阅读"), std::string::npos);

    click_row(0);
    testing::press_key(list, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(opened_readers.size(), 1u);
    ReaderWindow* reader = opened_readers[0];
    EXPECT_EQ(reader->windowTitle(), qt(novel.title));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reader->loading() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(reader->book(), nullptr) << reader->message().toStdString();
    EXPECT_GT(reader->book()->chapters().size(), 3u);
    // Asked again from the menu, the same window comes up.
    auto* menu_entry = window->findChild<QAction*>(qt(ui::main_actions::read));
    ASSERT_NE(menu_entry, nullptr);
    menu_entry->trigger();
    ASSERT_EQ(opened_readers.size(), 2u);
    EXPECT_EQ(opened_readers[1], reader);
    EXPECT_EQ(desktop.message_boxes().size(), 1u);
}

}  // namespace
}  // namespace lorevane::app
