#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/queue_model.h"
#include "history/download_queue.h"

class QSpinBox;
class QTableView;

namespace lorevane::app {

// What the queue's window reads and acts through: the queue in the history's file, and the
// program's runner of it.
struct QueueWindowSources {
    history::DownloadQueue* queue = nullptr;
    // Stops the item where it runs, or pauses it in the queue.
    std::function<void(std::int64_t item)> pause;
    // Stops the item's transfer when it runs in this program; nothing otherwise.
    std::function<void(std::int64_t item)> stop;
    // Items may start now: resumed, or more of them may run at once.
    std::function<void()> wake;
    // The user closed the window.
    std::function<void()> closed;
};

// The window 下载队列: the queue as a table with the actions of queue_actions (buttons and
// context menu) on the selected rows, and 同时下载, how many items run at once, which the queue
// keeps between runs.
class QueueWindow : public QWidget {
    Q_OBJECT

  public:
    explicit QueueWindow(QueueWindowSources sources);

    // Reads the queue afresh, keeping the selection.
    void reload();
    // A runner's reports on a running item, on this window's thread.
    void item_progress(const history::QueueItem& item);
    void item_ended(const history::QueueItem& item);

    QueueModel& model() { return model_; }

    // The actions, on the selected rows.
    void start();
    void pause();
    // A running item goes once its runner has stopped it.
    void remove();
    void move_up();
    void move_down();
    void clear_finished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::vector<std::int64_t> selected_items() const;
    void select(const std::vector<std::int64_t>& items);
    void set_jobs(int jobs);

    QueueWindowSources sources_;
    QueueModel model_;
    QTableView* table_ = nullptr;
    QSpinBox* jobs_ = nullptr;
};

}  // namespace lorevane::app
