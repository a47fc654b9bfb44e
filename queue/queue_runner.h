#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/download_queue.h"
#include "history/history.h"
#include "net/session.h"

// Runs the download queue: claims up to N items at once and downloads each on a worker thread
// of its own with a session of its own, the way the download window downloads one novel (its
// download page read, its file named by the title, resumed as the history allows, recorded in
// the history when it starts and ends, and proven whole). The window and the command line run
// one each; any number may run on one queue.
namespace lorevane::queue {

struct RunnerEvent {
    enum class Kind {
        started,   // claimed; its transfer begins
        progress,  // bytes arrived (at most about once a second)
        ended,     // its download ended: complete, damaged, failed, paused, or waiting to retry
    };
    Kind kind = Kind::started;
    // As the queue holds it after the event; with progress, the bytes on disk and full size.
    history::QueueItem item;
};

// Called on the runner's threads, one call per event; it must not wait on the runner.
using EventSink = std::function<void(const RunnerEvent& event)>;

struct RunnerOptions {
    std::string history_path;  // the history's file, which holds the queue
    // How many items run at once; none: the queue's setting, read again whenever one may start.
    std::optional<int> jobs;
    net::TransferLimits limits;        // of each worker's session
    history::Diagnostics diagnostics;  // what the history says of itself
    // Unix seconds for the queue's claims and retries; the system clock when empty.
    std::function<std::int64_t()> clock;
    // How often it looks for items that another program queued or gave back.
    std::chrono::milliseconds poll{1000};
};

class QueueRunner {
  public:
    // Opens the history and the queue and starts claiming items at once.
    QueueRunner(RunnerOptions options, EventSink on_event);
    // Pauses what runs here, with its bytes recorded, and joins every thread.
    ~QueueRunner();
    QueueRunner(const QueueRunner&) = delete;
    QueueRunner& operator=(const QueueRunner&) = delete;

    // False when the history's file holds no usable queue: then it runs nothing.
    bool usable() const { return queue_ != nullptr; }

    // Stops the item's transfer when it runs here, keeping and recording its bytes; otherwise
    // pauses it in the queue (a runner elsewhere stops it at its next report).
    void pause(std::int64_t item);
    // Pauses what runs here and claims nothing more.
    void pause_all();
    // Looks at the queue now rather than at the next poll: after an item was added or resumed.
    void wake();

    // Waits up to `within` until nothing is left for this runner: none of its items runs, and
    // no item waits (due later or not) unless it was told to pause all. True when so.
    bool wait_idle(std::chrono::milliseconds within);

  private:
    struct Worker {
        history::QueueItem item;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::thread thread;
    };

    void schedule();
    void download(Worker& worker);
    // What the download of a claimed item came to.
    history::QueueEnd transfer(Worker& worker);
    void report(RunnerEvent::Kind kind, const history::QueueItem& item) const;
    // Under store_mutex_: writes the ends that the queue could not take when they came, in
    // order; false while it still cannot.
    bool write_unwritten_ends();
    // Under mutex_: joins the workers that are finished.
    void reap();

    RunnerOptions options_;
    EventSink on_event_;
    // The queue is used by every thread, one at a time; whoever holds both took mutex_ first.
    // The history keeps its own lock.
    mutable std::mutex store_mutex_;
    std::unique_ptr<history::History> history_;
    std::unique_ptr<history::DownloadQueue> queue_;
    // Ends the queue's file could not take yet (another program held it), kept until it can.
    std::deque<std::pair<std::int64_t, history::QueueEnd>> unwritten_ends_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Worker> workers_;
    bool paused_all_ = false;
    bool ending_ = false;
    bool woken_ = false;
    bool idle_ = false;
    std::thread scheduler_;
};

}  // namespace lorevane::queue
