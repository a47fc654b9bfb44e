#include "app/program_queue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_text.h"
#include "app/qt_window_operations.h"
#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "download/safe_file_name.h"
#include "history/history.h"
#include "history/queue_state.h"
#include "net/session.h"
#include "program_version.h"
#include "settings/user_folders.h"
#include "support/demo_site_environment.h"
#include "support/qt_input.h"
#include "support/recording_window_operations.h"
#include "support/scoped_environment.h"
#include "support/scripted_desktop.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

// The window program's queue end to end: novels handed over by the main window run on the demo
// site with no further click, closing the queue's window pauses what runs, and a start with
// unfinished items offers them.
namespace lorevane::app {
namespace {

using history::QueueItem;
using history::QueueState;

// Long enough for any of these downloads on a busy machine; a test that is done says so at once.
constexpr std::chrono::seconds bound{120};

// Lets the window's thread run until `done` holds or the bound passes; whether it holds.
bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string label(QueueState state) {
    return std::string(history::queue_state_label(state));
}

// A data folder and home of the test's own, with the history in it.
class ProgramQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(store && store->usable());
        ASSERT_TRUE(queue);
    }

    std::unique_ptr<ProgramQueue> program_queue(const std::string& site,
                                                ui::WindowOperations& ui) const {
        return std::make_unique<ProgramQueue>(
            ProgramQueueSources{settings::history_path(),
                                site,
                                text::to_gbk(settings::default_download_folder()),
                                &ui,
                                {}});
    }

    std::int64_t add(int id, const std::string& site = testing::demo_site().base_url()) const {
        const demo::Novel novel = *demo::find_novel(id);
        return queue
            ->add({site,
                   std::to_string(id),
                   text::to_gbk(novel.title),
                   text::to_gbk(settings::default_download_folder()),
                   {},
                   {},
                   {}})
            .value_or(0);
    }

    std::vector<std::string> states_shown(QueueWindow& window) {
        std::vector<std::string> states;
        for (int row = 0; row < window.model().rowCount(); ++row)
            states.push_back(
                window.model()
                    .data(window.model().index(row, QueueModel::state_column), Qt::DisplayRole)
                    .toString()
                    .toStdString());
        return states;
    }

    bool all_in(const std::vector<std::int64_t>& items, QueueState state) const {
        for (const std::int64_t item : items) {
            const std::optional<QueueItem> found = queue->item(item);
            if (!found || found->state != state) return false;
        }
        return true;
    }

    testing::TempFolder data;
    testing::ScopedEnvironment data_home{"XDG_DATA_HOME", data.path()};
    testing::ScopedEnvironment home{"HOME", data.path()};
    const std::unique_ptr<history::History> store =
        history::History::open(settings::history_path(), {});
    const std::unique_ptr<history::DownloadQueue> queue =
        history::DownloadQueue::open(settings::history_path());
};

// Ctrl+Return in the main window queues the chosen novels, the runner downloads them with no
// further click, and Ctrl+J shows them 已完成.
TEST_F(ProgramQueueTest, CtrlReturnQueuesTheChosenNovelsAndTheyDownload) {
    const std::string site = testing::demo_site().base_url();
    testing::ScriptedDesktop desktop;
    QtWindowOperations windows;
    windows.set_desktop(desktop);
    net::Session session([&windows] {
        windows.process_pending_messages();
        return true;
    });
    MainWindowEvents events(windows, session,
                            Configuration{site, site + "/releases", program_version}, nullptr,
                            store.get());
    const std::unique_ptr<ProgramQueue> program = program_queue(site, windows);
    int ended = 0;
    program->set_item_ended([&ended] { ++ended; });
    QueueHooks hooks = program->hooks();
    events.set_queue(&hooks);
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* made = new MainWindow;
        route_events(*made, events);
        return made;
    });
    windows.load_window(ui::Window::main);
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);

    namespace controls = ui::main_controls;
    testing::press_key(qobject_cast<QComboBox*>(window->control(controls::category)), Qt::Key_Down);
    testing::press_key(qobject_cast<QComboBox*>(window->control(controls::page)), Qt::Key_Down);
    auto* list = qobject_cast<QTreeWidget*>(window->control(controls::list_view));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->topLevelItemCount(), 3);
    testing::click_row(list, 0);
    testing::click_row(list, 2, Qt::ControlModifier);
    testing::press_key(list, Qt::Key_Return, Qt::ControlModifier);
    testing::press_key(list, Qt::Key_J, Qt::ControlModifier);

    QueueWindow* queue_window = program->window();
    ASSERT_NE(queue_window, nullptr);
    EXPECT_TRUE(queue_window->isVisible());
    EXPECT_EQ(queue_window->windowTitle(), from_utf8(ui::queue_title));
    const std::vector<std::string> complete(2, label(QueueState::complete));
    EXPECT_TRUE(run_until([&] { return states_shown(*queue_window) == complete; }));
    // Each end is told, so that the list's marks can follow.
    EXPECT_TRUE(run_until([&ended] { return ended == 2; }));

    const std::vector<QueueItem> items = *queue->items();
    ASSERT_EQ(items.size(), 2u);
    for (const QueueItem& item : items) {
        const demo::Novel novel = *demo::find_novel(std::stoi(item.novel.id));
        EXPECT_EQ(item.novel.site, site);
        EXPECT_EQ(text::to_utf8(item.novel.title), novel.title);
        EXPECT_EQ(text::to_utf8(item.path), settings::default_download_folder() + "/" +
                                                text::to_utf8(download::download_file_name(
                                                    item.novel.title, ".zip", item.novel.id)));
        EXPECT_TRUE(testing::read_file(text::to_utf8(item.path)) == demo::novel_archive(novel));
    }
    EXPECT_TRUE(desktop.message_boxes().empty());
    windows.destroy_window(ui::Window::main);
}

// A site that sends the archive's first bytes and then nothing, and the program's queue with
// its window open on the novel running there.
class StalledDownloadTest : public ProgramQueueTest {
  protected:
    static constexpr int id = 230083;
    static constexpr std::size_t sent = 3000;

    void SetUp() override {
        ProgramQueueTest::SetUp();
        site.set_handler([this](const std::string& request) {
            if (request.starts_with("GET /download.php")) {
                const demo::Reply page = demo::download_page(site.url(""), novel);
                return testing::http_reply("HTTP/1.1 200 OK",
                                           {"Content-Type: " + page.content_type}, page.body);
            }
            return testing::Reply{
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) +
                    "\r\n\r\n" + archive.substr(0, sent),
                testing::Reply::After::hold};
        });
        program = program_queue(site.url(""), ops);
        program->open_window();
        site::Novel listed;
        listed.id = std::to_string(id);
        listed.title = text::to_gbk(novel.title);
        program->hooks().queue_novels({listed});
        window = program->window();
        ASSERT_TRUE(run_until(
            [&] { return window->model().rowCount() == 1 && window->model().item(0).bytes > 0; }));
        EXPECT_EQ(states_shown(*window), std::vector<std::string>{label(QueueState::running)});
        item = window->model().item(0).item;
    }

    const demo::Novel novel = *demo::find_novel(id);
    const std::string archive = demo::novel_archive(novel);
    testing::ScriptedServer site;
    testing::RecordingWindowOperations ops;
    std::unique_ptr<ProgramQueue> program;
    QueueWindow* window = nullptr;
    std::int64_t item = 0;
};

// Closing the queue's window while the item runs pauses it with its bytes kept, in the queue and
// the history.
TEST_F(StalledDownloadTest, ClosingTheWindowPausesWhatRunsWithItsBytes) {
    window->close();
    ASSERT_TRUE(run_until([&] { return all_in({item}, QueueState::paused); }));
    const QueueItem paused = *queue->item(item);
    EXPECT_EQ(paused.bytes, static_cast<std::int64_t>(sent));
    EXPECT_EQ(paused.full_size, static_cast<std::int64_t>(archive.size()));
    const std::optional<history::Record> partial = store->record(site.url(""), std::to_string(id));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->state, history::State::partial);
    EXPECT_EQ(partial->bytes, static_cast<std::int64_t>(sent));
    EXPECT_TRUE(ops.message_boxes().empty());
}

// 移除 on the running item stops it, and it leaves the queue and the table once it has stopped.
TEST_F(StalledDownloadTest, RemovingTheRunningItemStopsItAndTakesItOff) {
    auto* table = window->findChild<QTableView*>(from_utf8(ui::queue_controls::table));
    ASSERT_NE(table, nullptr);
    table->selectRow(0);
    window->findChild<QPushButton*>(from_utf8(ui::queue_controls::remove))->click();
    ASSERT_TRUE(run_until([&] { return !queue->item(item) && window->model().rowCount() == 0; }));
    EXPECT_EQ(store->record(site.url(""), std::to_string(id))->state, history::State::partial);
}

// A start with a paused and a waiting item asks once; 确定 runs both to the end, 取消 leaves both
// paused.
TEST_F(ProgramQueueTest, UnfinishedItemsAreOfferedAtStart) {
    const struct {
        int answer;
        QueueState after;
    } cases[] = {{ui::answer_cancel, QueueState::paused}, {ui::answer_ok, QueueState::complete}};
    // Downloaded in an earlier run: not offered.
    const std::int64_t complete = add(230084);
    const std::optional<QueueItem> claimed = queue->claim_next();
    ASSERT_TRUE(claimed && claimed->item == complete);
    ASSERT_TRUE(queue->record_end(complete, {history::QueueEvent::complete, "/x.zip", 1, 1, {}}));
    const std::int64_t paused = add(230081);
    const std::int64_t waiting = add(230082);
    ASSERT_TRUE(queue->pause(paused));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        testing::RecordingWindowOperations ops;
        ops.answer_message_boxes({c.answer});
        const std::unique_ptr<ProgramQueue> program =
            program_queue(testing::demo_site().base_url(), ops);
        program->offer_unfinished();
        ASSERT_EQ(ops.message_boxes().size(), 1u);
        EXPECT_EQ(ops.message_boxes()[0].text, "有 2 个未完成的下载，继续吗？");
        EXPECT_EQ(ops.message_boxes()[0].style, ui::style_ok_cancel);
        EXPECT_TRUE(run_until([&] { return all_in({paused, waiting}, c.after); }));
        EXPECT_EQ(queue->item(complete)->state, QueueState::complete);
    }
}

// A history file that holds no usable queue, or a queue that refuses the write: the novels that
// could not be queued are named in one message, and nothing runs.
TEST_F(ProgramQueueTest, NovelsThatCannotBeQueuedAreNamed) {
    const std::string not_a_history = data.path() + "/not-a-history";
    testing::write_file(not_a_history, "not a database");
    testing::RecordingWindowOperations ops;
    ProgramQueue program(ProgramQueueSources{not_a_history,
                                             testing::demo_site().base_url(),
                                             text::to_gbk(settings::default_download_folder()),
                                             &ops,
                                             {}});
    std::vector<site::Novel> novels(2);
    novels[0].id = "230081";
    novels[0].title = text::gbk("甲");
    novels[1].id = "230082";
    novels[1].title = text::gbk("乙");
    program.queue_novels(novels);
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "下载队列无法写入，未加入：《甲》、《乙》");
    EXPECT_EQ(ops.message_boxes()[0].title, ui::queue_title);
    EXPECT_EQ(testing::read_file(not_a_history), "not a database");
}

}  // namespace
}  // namespace lorevane::app
