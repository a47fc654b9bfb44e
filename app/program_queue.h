#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/queue_hooks.h"
#include "app/queue_window.h"
#include "history/download_queue.h"
#include "queue/queue_runner.h"
#include "site/novel.h"
#include "ui/window_operations.h"

namespace lorevane::app {

struct ProgramQueueSources {
    std::string history_path;  // the history's file, which holds the queue
    std::string site_base_url;
    std::string folder;  // GBK: where queued novels are saved
    ui::WindowOperations* ui = nullptr;
    queue::RunnerOptions runner;  // its history path is set from history_path
};

// The window program's download queue: the queue in the history's file, the one runner that
// downloads its items (made on first use, so that a program with nothing queued runs no
// thread), and its window. The runner's reports come back to this object's thread as queued
// calls: the window never waits for a download.
class ProgramQueue : public QObject {
    Q_OBJECT

  public:
    explicit ProgramQueue(ProgramQueueSources sources);
    // Stops the runner first, which pauses what runs with its bytes kept.
    ~ProgramQueue() override;

    // The main window's and the library's way in.
    QueueHooks hooks();

    // After the main window is on screen: when the queue holds unfinished items, asks whether
    // to go on with them; yes resumes and runs them, no leaves them paused.
    void offer_unfinished();

    // Queues the novels for the folder, and runs them; those the queue does not take are named
    // in a message.
    void queue_novels(const std::vector<site::Novel>& novels);
    // Shows the window, made on first use, with the queue read afresh.
    void open_window();
    // Null until the window is first opened.
    QueueWindow* window() const { return window_.get(); }
    // Told on this object's thread when an item's download has ended, its history written.
    void set_item_ended(std::function<void()> told) { item_ended_ = std::move(told); }

  private:
    // The queue in the history's file, opened on first use: after the main window's first
    // paint, which does not wait for it. Null when the file holds no queue that can be used.
    history::DownloadQueue* queue();
    // The runner, made now when there is none or the last one was told to pause all.
    void run();
    void on_event(const queue::RunnerEvent& event);
    void window_closed();

    ProgramQueueSources sources_;
    std::unique_ptr<history::DownloadQueue> queue_;
    bool queue_opened_ = false;
    std::unique_ptr<QueueWindow> window_;
    std::unique_ptr<queue::QueueRunner> runner_;
    bool runner_paused_ = false;
    std::function<void()> item_ended_;
};

}  // namespace lorevane::app
