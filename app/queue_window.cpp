/*
 * Builds the queue window: a table over a QueueModel, a row of action buttons, and a spin box for
 * how many items run at once. Every action works on the selected rows' item numbers rather than on
 * row positions. It calls into the queue or the runner's hooks, then reloads the whole model and
 * selects the same items again by number. Runner reports arrive through item_progress, which
 * updates one row's bytes and speed, and item_ended, which reloads. With a null queue, each queue
 * action does nothing.
 */
#include "app/queue_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "app/program_resources.h"
#include "app/program_window.h"
#include "app/progress_delegate.h"
#include "app/qt_text.h"
#include "app/table_actions.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

namespace names = ui::queue_controls;

// Column widths at the window's first size; the title's column takes what is left.
constexpr int column_widths[] = {0, 70, 60, 90, 80};

}  // namespace

QueueWindow::QueueWindow(QueueWindowSources sources) : sources_(std::move(sources)) {
    setWindowTitle(from_utf8(ui::queue_title));
    setFont(program_font());
    setWindowIcon(program_icon());
    resize(640, 360);

    table_ = row_table(this, names::table, &model_, column_widths, QueueModel::title_column);
    // The delegate reads percent_role to draw the progress column as a bar; it is parented to the
    // table, which deletes it.
    table_->setItemDelegateForColumn(QueueModel::progress_column,
                                     new ProgressDelegate(QueueModel::percent_role, table_));

    auto* buttons = table_actions(this, table_, ui::queue_actions(),
                                  {
                                      {names::start, [this] { start(); }},
                                      {names::pause, [this] { pause(); }},
                                      {names::remove, [this] { remove(); }},
                                      {names::move_up, [this] { move_up(); }},
                                      {names::move_down, [this] { move_down(); }},
                                      {names::clear_finished, [this] { clear_finished(); }},
                                  });

    auto* jobs_label = new QLabel(from_utf8(ui::queue_jobs_label), this);
    jobs_ = new QSpinBox(this);
    jobs_->setObjectName(from_utf8(names::jobs));
    jobs_->setRange(history::DownloadQueue::min_jobs, history::DownloadQueue::max_jobs);
    // The spin box starts at the queue's kept count; without a queue it shows the queue's default.
    jobs_->setValue(sources_.queue != nullptr ? sources_.queue->jobs()
                                              : history::DownloadQueue::default_jobs);
    jobs_label->setBuddy(jobs_);
    // Connected after setValue, so filling in the first value does not call set_jobs or wake the
    // runner.
    connect(jobs_, &QSpinBox::valueChanged, this, &QueueWindow::set_jobs);
    buttons->addWidget(jobs_label);
    buttons->addWidget(jobs_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
}

void QueueWindow::reload() {
    // The selection is taken as item numbers before the reset, because set_items's model reset
    // clears it and the items' rows may have moved.
    const std::vector<std::int64_t> selected = selected_items();
    std::optional<std::vector<history::QueueItem>> items;
    if (sources_.queue != nullptr) items = sources_.queue->items();
    // A missing queue reads as an empty list.
    model_.set_items(items.value_or(std::vector<history::QueueItem>{}));
    select(selected);
}

void QueueWindow::item_progress(const history::QueueItem& item) {
    model_.progress(item, QueueModel::Clock::now());
}

void QueueWindow::item_ended(const history::QueueItem&) {
    reload();
}

std::vector<std::int64_t> QueueWindow::selected_items() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Rows are sorted ascending, so items come in table order whatever order the user picked them
    // in; move_up and move_down depend on this order.
    std::ranges::sort(rows);
    std::vector<std::int64_t> items;
    for (const int row : rows) items.push_back(model_.item(row).item);
    return items;
}

void QueueWindow::select(const std::vector<std::int64_t>& items) {
    table_->clearSelection();
    for (const std::int64_t item : items) {
        // Items that have left the queue since the selection was taken are skipped.
        if (const std::optional<int> row = model_.row_of(item))
            table_->selectionModel()->select(
                model_.index(*row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void QueueWindow::start() {
    if (sources_.queue == nullptr) return;
    for (const std::int64_t item : selected_items()) sources_.queue->resume(item);
    reload();
    // The runner is woken after the reload, so that it may start the items just resumed.
    if (sources_.wake) sources_.wake();
}

void QueueWindow::pause() {
    if (!sources_.pause) return;
    for (const std::int64_t item : selected_items()) sources_.pause(item);
    reload();
}

void QueueWindow::remove() {
    if (sources_.queue == nullptr) return;
    for (const std::int64_t item : selected_items()) {
        // An item the queue will not remove is skipped, and the rest are still tried.
        if (!sources_.queue->remove(item)) continue;
        // A running item is removing until its runner has stopped it: here at once, elsewhere
        // at its runner's next report.
        const std::optional<history::QueueItem> left = sources_.queue->item(item);
        if (left && left->state == history::QueueState::removing && sources_.stop)
            sources_.stop(item);
    }
    reload();
}

void QueueWindow::move_up() {
    if (sources_.queue == nullptr) return;
    // Moving from the top item down, the loop stops at the first item that cannot move. For
    // example, with rows 0 and 1 selected, row 0 cannot go up, so row 1 stays below it and the two
    // keep their order.
    for (const std::int64_t item : selected_items())
        if (!sources_.queue->move_up(item)) break;
    reload();
}

void QueueWindow::move_down() {
    if (sources_.queue == nullptr) return;
    std::vector<std::int64_t> items = selected_items();
    // Reversed so that the lowest item moves first; otherwise a selected item would swap places
    // with the selected item just below it.
    std::ranges::reverse(items);
    for (const std::int64_t item : items)
        if (!sources_.queue->move_down(item)) break;
    reload();
}

void QueueWindow::clear_finished() {
    if (sources_.queue == nullptr) return;
    sources_.queue->clear_finished();
    reload();
}

void QueueWindow::set_jobs(int jobs) {
    // The runner is woken only when the queue accepted the new count.
    if (sources_.queue == nullptr || !sources_.queue->set_jobs(jobs)) return;
    if (sources_.wake) sources_.wake();
}

void QueueWindow::closeEvent(QCloseEvent* event) {
    // The hook is told before the widget's own close handling runs.
    if (sources_.closed) sources_.closed();
    QWidget::closeEvent(event);
}

}  // namespace lorevane::app
