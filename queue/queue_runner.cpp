#include "queue/queue_runner.h"

#include <utility>

#include "download/novel_download.h"
#include "net/request_failure.h"

namespace lorevane::queue {
namespace {

using history::QueueEnd;
using history::QueueEvent;
using history::QueueItem;

// The queue hears of a transfer's bytes this often: a heartbeat for its claim, a row for the
// window, and a chance to learn that the item was paused elsewhere.
constexpr std::chrono::seconds report_every{1};

QueueEnd ended(QueueEvent event, std::string reason = {}) {
    QueueEnd end;
    end.event = event;
    end.reason = std::move(reason);
    return end;
}

}  // namespace

QueueRunner::QueueRunner(RunnerOptions options, EventSink on_event)
    : options_(std::move(options)), on_event_(std::move(on_event)) {
    // The history brings the file's schema up to date before the queue is read from it.
    history_ = history::History::open(options_.history_path, options_.diagnostics);
    queue_ = history::DownloadQueue::open(options_.history_path);
    if (!queue_) {
        idle_ = true;
        return;
    }
    if (options_.clock) queue_->set_clock(options_.clock);
    scheduler_ = std::thread([this] { schedule(); });
}

QueueRunner::~QueueRunner() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        paused_all_ = true;
        for (Worker& worker : workers_) worker.stop = true;
    }
    changed_.notify_all();
    if (scheduler_.joinable()) scheduler_.join();
    // The scheduler is gone: nothing else touches the list now.
    for (Worker& worker : workers_)
        if (worker.thread.joinable()) worker.thread.join();
}

void QueueRunner::pause(std::int64_t item) {
    {
        const std::lock_guard lock(mutex_);
        for (Worker& worker : workers_) {
            if (worker.item.item == item && !worker.finished) {
                worker.stop = true;
                return;
            }
        }
    }
    if (!queue_) return;
    const std::lock_guard store(store_mutex_);
    queue_->pause(item);
}

void QueueRunner::pause_all() {
    {
        const std::lock_guard lock(mutex_);
        paused_all_ = true;
        woken_ = true;
        for (Worker& worker : workers_) worker.stop = true;
    }
    changed_.notify_all();
}

void QueueRunner::wake() {
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool QueueRunner::wait_idle(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [this] { return idle_; });
}

// The store is used without mutex_ held: a write that waits for another program's lock must
// not hold up pause and wake on the window's thread.
void QueueRunner::schedule() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        reap();
        while (!paused_all_) {
            const int running = static_cast<int>(workers_.size());
            lock.unlock();
            std::optional<QueueItem> claimed;
            {
                const std::lock_guard store(store_mutex_);
                if (running < options_.jobs.value_or(queue_->jobs()))
                    claimed = queue_->claim_next();
            }
            lock.lock();
            if (!claimed) break;
            if (paused_all_) {
                // Told to pause all while it was being claimed: it is paused as it was.
                const std::lock_guard store(store_mutex_);
                queue_->record_end(
                    claimed->item,
                    {QueueEvent::pause, claimed->path, claimed->bytes, claimed->full_size, {}});
                break;
            }
            Worker& worker = workers_.emplace_back();
            worker.item = std::move(*claimed);
            worker.thread = std::thread([this, &worker] { download(worker); });
        }
        lock.unlock();
        {
            const std::lock_guard store(store_mutex_);
            write_unwritten_ends();
        }
        lock.lock();
        bool work = false;
        if (!paused_all_) {
            lock.unlock();
            {
                const std::lock_guard store(store_mutex_);
                work = queue_->has_work();
            }
            lock.lock();
        }
        bool unwritten = false;
        {
            const std::lock_guard store(store_mutex_);
            unwritten = !unwritten_ends_.empty();
        }
        idle_ = workers_.empty() && !unwritten && (paused_all_ || !work);
        changed_.notify_all();
        changed_.wait_for(lock, options_.poll, [this] { return ending_ || woken_; });
        woken_ = false;
    }
}

void QueueRunner::reap() {
    for (auto worker = workers_.begin(); worker != workers_.end();) {
        if (!worker->finished) {
            ++worker;
            continue;
        }
        // A finished worker let go of the mutex before it said so: the join does not wait.
        worker->thread.join();
        worker = workers_.erase(worker);
    }
}

bool QueueRunner::write_unwritten_ends() {
    while (!unwritten_ends_.empty()) {
        const auto& [item, end] = unwritten_ends_.front();
        if (!queue_->record_end(item, end) && queue_->end_held_up()) return false;
        const std::optional<QueueItem> after = queue_->item(item);
        unwritten_ends_.pop_front();
        if (after) report(RunnerEvent::Kind::ended, *after);
    }
    return true;
}

void QueueRunner::report(RunnerEvent::Kind kind, const QueueItem& item) const {
    if (on_event_) on_event_(RunnerEvent{kind, item});
}

void QueueRunner::download(Worker& worker) {
    report(RunnerEvent::Kind::started, worker.item);
    QueueEnd end = transfer(worker);
    // An end before the file was opened leaves what the item recorded of it.
    if (end.path.empty()) {
        end.path = worker.item.path;
        end.bytes = worker.item.bytes;
        end.full_size = worker.item.full_size;
    }
    std::optional<QueueItem> after;
    {
        const std::lock_guard store(store_mutex_);
        // A queue that another program holds takes the end later, from the scheduler.
        if (!write_unwritten_ends() ||
            (!queue_->record_end(worker.item.item, end) && queue_->end_held_up()))
            unwritten_ends_.emplace_back(worker.item.item, end);
        else
            after = queue_->item(worker.item.item);
    }
    if (after) report(RunnerEvent::Kind::ended, *after);
    {
        const std::lock_guard lock(mutex_);
        worker.finished = true;
        woken_ = true;
    }
    changed_.notify_all();
}

QueueEnd QueueRunner::transfer(Worker& worker) {
    const history::NewItem& novel = worker.item.novel;
    download::NovelDownload* running = nullptr;
    // A pause asked for while the download page is read abandons the read; during the transfer
    // it stops the download, which keeps its bytes.
    net::Session session([&worker, &running] {
        if (!worker.stop) return true;
        if (running == nullptr) return false;
        running->stop();
        return true;
    });
    session.set_limits(options_.limits);
    download::NovelDownload download(session, history_.get());
    running = &download;
    std::chrono::steady_clock::time_point reported{};
    download.set_progress([&](const download::FileDownloader& downloader) {
        if (worker.stop) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - reported < report_every) return true;
        reported = now;
        QueueItem going = worker.item;
        going.path = downloader.file_path();
        going.bytes = downloader.downloaded_bytes();
        going.full_size = downloader.full_size();
        bool claimed = false;
        {
            const std::lock_guard store(store_mutex_);
            claimed = queue_->record_progress(going.item, going.path, going.bytes, going.full_size);
        }
        // Paused or removed elsewhere: the transfer ends with its bytes kept.
        if (!claimed) return false;
        report(RunnerEvent::Kind::progress, going);
        return true;
    });
    const download::DownloadReport done =
        download.run({novel.site,
                      novel.id,
                      novel.title,
                      {novel.listing_time, novel.listing_size, novel.author},
                      novel.folder,
                      std::nullopt});

    QueueEvent event = QueueEvent::refused;
    switch (done.outcome) {
        case download::Outcome::complete:
            event = QueueEvent::complete;
            break;
        case download::Outcome::damaged:
            event = QueueEvent::damaged;
            break;
        case download::Outcome::stopped:
            event = QueueEvent::pause;
            break;
        case download::Outcome::busy:
            event = QueueEvent::busy;
            break;
        case download::Outcome::failed:
            if (done.request_failure && net::network_failure(*done.request_failure))
                event = QueueEvent::network_failure;
            break;
    }
    if (!done.record_error.empty() && options_.diagnostics)
        options_.diagnostics("the download history could not record " + done.path + ": " +
                             done.record_error);
    QueueEnd end = ended(event, event == QueueEvent::complete ? std::string() : done.reason);
    // Ended before its transfer: the item keeps what it recorded of its file.
    if (!done.transferred) return end;
    end.path = done.path;
    end.bytes = done.bytes;
    end.full_size = done.full_size;
    return end;
}

}  // namespace lorevane::queue
