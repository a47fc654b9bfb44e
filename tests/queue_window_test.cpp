/*
 * Tests the queue's table model and its window. The model is filled with one item in each of six
 * states, and its cells are read back per column and role, including a speed worked out from two
 * progress reports. The window tests open a DownloadQueue on a history file in a temporary folder
 * and drive it through its buttons and spin box. The window's sources record pauses, wakes and
 * closes in the fixture, so each test checks both the queue's stored states and the calls the
 * window made.
 */
#include "app/queue_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "history/download_queue.h"
#include "history/history.h"
#include "history/queue_state.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

// The queue's window: its table model over items in every state, and its actions on a real
// queue in a temporary file, with the runner's part recorded.
namespace lorevane::app {
namespace {

using history::QueueItem;
using history::QueueState;
using text::gbk;
namespace names = ui::queue_controls;

// Reads one cell as a std::string, in the display role unless another role is given.
std::string cell(const QueueModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString().toStdString();
}

std::string label(QueueState state) {
    return std::string(history::queue_state_label(state));
}

// Each state shows its label; the progress is a percentage of the full size, given as a number
// for the bar too, the speed comes
// from two reports of a running item, and only a failed or damaged row tells its reason.
TEST(QueueModelTest, ShowsEachStateWithItsProgressSpeedSizeAndReason) {
    const struct {
        QueueState state;
        std::int64_t bytes;
        std::optional<std::int64_t> full_size;
        const char* reason;
        const char* progress;
        int percent;  // -1: none
        const char* size;
        const char* tip;
    } rows[] = {
        {QueueState::waiting, 0, std::nullopt, "", "", -1, "1.5MB", ""},
        {QueueState::running, 256 * 1024, 1024 * 1024, "", "85%", 85, "1.0 MiB", ""},
        {QueueState::paused, 3000, 4000, "", "75%", 75, "3.9 KiB", ""},
        {QueueState::failed, 0, std::nullopt, "连接被拒绝", "", -1, "1.5MB", "连接被拒绝"},
        {QueueState::complete, 4000, 4000, "", "100%", 100, "3.9 KiB", ""},
        {QueueState::damaged, 4000, 4000, "压缩包不完整", "100%", 100, "3.9 KiB", "压缩包不完整"},
    };
    std::vector<QueueItem> items;
    for (const auto& row : rows) {
        QueueItem item;
        // Item numbers run from 1 in push order, and model rows follow the same order.
        item.item = static_cast<std::int64_t>(items.size()) + 1;
        item.novel.title = gbk("书" + label(row.state));
        item.novel.listing_size = gbk("1.5MB");
        item.state = row.state;
        item.bytes = row.bytes;
        item.full_size = row.full_size;
        item.reason = gbk(row.reason);
        items.push_back(item);
    }
    QueueModel model;
    model.set_items(items);
    ASSERT_EQ(model.rowCount(), static_cast<int>(std::size(rows)));
    ASSERT_EQ(model.columnCount(), static_cast<int>(ui::queue_columns().size()));

    // The running item: 0.6 MB more, half a second later.
    const QueueModel::Clock::time_point start{std::chrono::seconds(100)};
    QueueItem running = items[1];
    // A first report has no earlier point to measure from, so no speed shows yet.
    model.progress(running, start);
    EXPECT_EQ(cell(model, 1, QueueModel::speed_column), "");
    // 629146 bytes in 0.5 s is 1258292 B/s, which divided by 1048576 shows as 1.2 MiB/s.
    running.bytes += 629146;
    model.progress(running, start + std::chrono::milliseconds(500));

    for (int row = 0; row < model.rowCount(); ++row) {
        const auto& c = rows[row];
        SCOPED_TRACE(label(c.state));
        EXPECT_EQ(cell(model, row, QueueModel::title_column), "书" + label(c.state));
        EXPECT_EQ(cell(model, row, QueueModel::state_column), label(c.state));
        EXPECT_EQ(cell(model, row, QueueModel::size_column), c.size);
        EXPECT_EQ(cell(model, row, QueueModel::speed_column),
                  c.state == QueueState::running ? "1.2 MiB/s" : "");
        EXPECT_EQ(cell(model, row, QueueModel::progress_column), c.progress);
        const QVariant percent =
            model.data(model.index(row, QueueModel::progress_column), QueueModel::percent_role);
        EXPECT_EQ(percent.isValid() ? percent.toInt() : -1, c.percent);
        // The tooltip and the accessible description both carry the reason; they are empty in rows
        // with no reason.
        for (const int role : {int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole)})
            EXPECT_EQ(cell(model, row, QueueModel::state_column, role), c.tip);
    }

    // Once it no longer runs it has no speed.
    items[1].state = QueueState::paused;
    // Reloading the items with this one paused drops its measured speed.
    model.set_items(items);
    EXPECT_EQ(cell(model, 1, QueueModel::speed_column), "");
}

// A window on a queue in a temporary history file.
class QueueWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // `store` is a member declared before `queue`, so the history file already exists and is
        // checked here before the queue opens the same path.
        ASSERT_TRUE(store && store->usable());
        queue = history::DownloadQueue::open(path);
        ASSERT_TRUE(queue);
        window = make_window();
    }

    std::unique_ptr<QueueWindow> make_window() {
        // The pause source records the item and then pauses it in the queue itself, so the paused
        // state the test reads back comes through this callback. Wake and close only count their
        // calls.
        auto made = std::make_unique<QueueWindow>(QueueWindowSources{queue.get(),
                                                                     [this](std::int64_t item) {
                                                                         paused.push_back(item);
                                                                         queue->pause(item);
                                                                     },
                                                                     [this] { ++wakes; },
                                                                     [this] { ++closes; }});
        // Loaded before it is returned, so the table starts out showing the queue.
        made->reload();
        return made;
    }

    std::int64_t add(const std::string& title) {
        // A failed add yields 0 through value_or; the reload makes the new row show.
        const std::int64_t item =
            queue->add({"http://127.0.0.1:1", title, gbk(title), gbk(folder.path()), {}, {}, {}})
                .value_or(0);
        window->reload();
        return item;
    }

    std::vector<std::string> titles() {
        std::vector<std::string> shown;
        for (int row = 0; row < window->model().rowCount(); ++row)
            shown.push_back(cell(window->model(), row, QueueModel::title_column));
        return shown;
    }

    void select(const std::vector<int>& rows) {
        auto* table = window->findChild<QTableView*>(from_utf8(names::table));
        ASSERT_NE(table, nullptr);
        table->clearSelection();
        // Each row is selected whole, through its first column, after the old selection is
        // cleared.
        for (const int row : rows)
            table->selectionModel()->select(
                table->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void click(std::string_view button) {
        auto* found = window->findChild<QPushButton*>(from_utf8(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }

    // Dereferences the item's optional, so it is meant only for items still in the queue.
    QueueState state(std::int64_t item) { return queue->item(item)->state; }

    // Declaration order matters: the folder must exist before `path` names a file in it and before
    // `store` opens that file.
    testing::TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    const std::unique_ptr<history::History> store = history::History::open(path, {});
    std::unique_ptr<history::DownloadQueue> queue;
    std::vector<std::int64_t> paused;
    int wakes = 0;
    int closes = 0;
    std::unique_ptr<QueueWindow> window;
};

// The buttons act on the selected rows and the table follows the queue; the selection moves with
// the items.
TEST_F(QueueWindowTest, ButtonsActOnTheSelectedRows) {
    const std::int64_t a = add("甲");
    const std::int64_t b = add("乙");
    const std::int64_t c = add("丙");

    // Row 2 is 丙. One move_up gives 甲 丙 乙; the selection follows 丙, so the second gives 丙 甲 乙, and
    // two move_down return to 甲 乙 丙.
    select({2});
    click(names::move_up);
    EXPECT_EQ(titles(), (std::vector<std::string>{"甲", "丙", "乙"}));
    click(names::move_up);
    EXPECT_EQ(titles(), (std::vector<std::string>{"丙", "甲", "乙"}));
    click(names::move_down);
    click(names::move_down);
    EXPECT_EQ(titles(), (std::vector<std::string>{"甲", "乙", "丙"}));

    select({0, 1});
    click(names::pause);
    // Pause goes through the source once per selected item, in row order.
    EXPECT_EQ(paused, (std::vector<std::int64_t>{a, b}));
    EXPECT_EQ(state(a), QueueState::paused);
    EXPECT_EQ(cell(window->model(), 0, QueueModel::state_column), label(QueueState::paused));

    select({0});
    // Start returns only the selected paused item to waiting and wakes the runner once.
    click(names::start);
    EXPECT_EQ(state(a), QueueState::waiting);
    EXPECT_EQ(state(b), QueueState::paused);
    EXPECT_EQ(wakes, 1);

    select({1});
    // A waiting item leaves the queue at once on remove, with no removing state.
    click(names::remove);
    EXPECT_EQ(titles(), (std::vector<std::string>{"甲", "丙"}));
    EXPECT_FALSE(queue->item(b));

    // A finished item goes with 清除已完成, the others stay.
    const std::optional<QueueItem> claimed = queue->claim_next();
    // The first waiting item in queue order is a, so it can be claimed and ended as complete.
    ASSERT_TRUE(claimed && claimed->item == a);
    ASSERT_TRUE(queue->record_end(a, {history::QueueEvent::complete, "/x.zip", 4, 4, {}}));
    window->reload();
    // Clearing takes only the complete item; the waiting 丙 stays.
    click(names::clear_finished);
    EXPECT_EQ(titles(), (std::vector<std::string>{"丙"}));
    EXPECT_EQ(state(c), QueueState::waiting);

    window->close();
    EXPECT_EQ(closes, 1);
}

// 同时下载 goes to the queue at once, wakes the runner, and a window made later shows it.
TEST_F(QueueWindowTest, HowManyRunAtOnceIsKeptInTheQueue) {
    auto* jobs = window->findChild<QSpinBox*>(from_utf8(names::jobs));
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(jobs->value(), history::DownloadQueue::default_jobs);
    EXPECT_EQ(jobs->minimum(), history::DownloadQueue::min_jobs);
    EXPECT_EQ(jobs->maximum(), history::DownloadQueue::max_jobs);

    jobs->setValue(3);
    // The new value is stored in the queue at once and wakes the runner once.
    EXPECT_EQ(queue->jobs(), 3);
    EXPECT_EQ(wakes, 1);

    // The window holds the old queue's raw pointer, so it goes before that queue is replaced.
    window.reset();
    queue = history::DownloadQueue::open(path);
    window = make_window();
    // The new window reads its value from the jobs stored in the file, not from a default.
    EXPECT_EQ(window->findChild<QSpinBox*>(from_utf8(names::jobs))->value(), 3);
}

}  // namespace
}  // namespace lorevane::app
