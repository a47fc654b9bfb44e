#include "queue/queue_runner.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "download/download_record.h"
#include "download/file_downloader.h"
#include "download/safe_file_name.h"
#include "net/request_failure.h"
#include "queue/file_lock.h"
#include "site/download_page.h"
#include "site/reader.h"
#include "text/gbk_text.h"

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

// A failed request as an end: tried again later when the network failed it, not otherwise.
QueueEnd request_failed(net::RequestFailure failure, const std::string& error_text) {
    std::string reason = net::failure_message(failure);
    if (!error_text.empty()) reason += ": " + error_text;
    return ended(net::network_failure(failure) ? QueueEvent::network_failure : QueueEvent::refused,
                 std::move(reason));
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
        bool work = false;
        if (!paused_all_) {
            lock.unlock();
            {
                const std::lock_guard store(store_mutex_);
                work = queue_->has_work();
            }
            lock.lock();
        }
        idle_ = workers_.empty() && (paused_all_ || !work);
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
        queue_->record_end(worker.item.item, end);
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
    download::FileDownloader* running = nullptr;
    // A pause asked for while the download page is read abandons the read; during the transfer
    // it stops the downloader on this thread, which keeps its bytes.
    net::Session session([&worker, &running] {
        if (!worker.stop) return true;
        if (running == nullptr) return false;
        running->stop();
        return true;
    });
    session.set_limits(options_.limits);
    const site::Reader reader(session, novel.site);
    const site::DownloadPage page = reader.download_page(novel.id);
    if (worker.stop) return ended(QueueEvent::pause);
    if (page.answer.unreachable())
        return request_failed(*page.answer.failure, page.answer.error_text);
    if (page.answer.error_status())
        return ended(QueueEvent::refused,
                     "the download page was answered \"" + page.answer.status_text + "\"");
    if (page.address.empty())
        return ended(QueueEvent::refused, "the download page has no download links");

    std::error_code ignored;
    std::filesystem::create_directories(text::to_utf8(novel.folder), ignored);
    std::string path = novel.folder + "/" +
                       download::download_file_name(
                           novel.title, download::address_extension(page.address), novel.id);
    {
        // The site changed the novel since its file was downloaded: that file stays, under its
        // time. It is locked meanwhile, so that no transfer writes it as it moves.
        const FileLock earlier(path);
        if (earlier) {
            const std::lock_guard store(store_mutex_);
            download::keep_earlier_download(*history_, novel.site, novel.id, novel.listing_time,
                                            novel.listing_size, path);
        }
    }
    download::FileDownloader downloader(session);
    if (!downloader.prepare(page.address, path))
        return ended(QueueEvent::refused, downloader.failure_text());
    const FileLock lock(path);
    if (!lock) {
        downloader.stop();
        return ended(QueueEvent::refused,
                     "another download is writing " + path + ", or it cannot be opened");
    }
    {
        const std::lock_guard store(store_mutex_);
        if (const std::optional<std::string> foreign =
                download::foreign_file(*history_, novel.site, novel.id, path)) {
            downloader.stop();
            return ended(QueueEvent::refused, *foreign);
        }
        download::resume_from_history(*history_, novel.site, novel.id, downloader);
        history_->download_started(
            download::started_record(novel.site, novel.id, novel.title, downloader,
                                     {novel.listing_time, novel.listing_size, novel.author}));
    }

    running = &downloader;
    std::chrono::steady_clock::time_point reported{};
    downloader.transfer(
        [&] {
            if (worker.stop) {
                downloader.stop();
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - reported < report_every) return;
            reported = now;
            QueueItem going = worker.item;
            going.path = downloader.file_path();
            going.bytes = downloader.downloaded_bytes();
            going.full_size = downloader.full_size();
            bool claimed = false;
            {
                const std::lock_guard store(store_mutex_);
                claimed =
                    queue_->record_progress(going.item, going.path, going.bytes, going.full_size);
            }
            // Paused or removed elsewhere: the transfer ends with its bytes kept.
            if (!claimed) {
                downloader.stop();
                return;
            }
            report(RunnerEvent::Kind::progress, going);
        },
        {});
    running = nullptr;

    const history::Record record =
        download::download_record(novel.site, novel.id, novel.title, downloader);
    {
        const std::lock_guard store(store_mutex_);
        history_->download_ended(record);
    }
    QueueEnd end;
    switch (downloader.ending()) {
        case download::Ending::complete:
            end = ended(QueueEvent::complete);
            break;
        case download::Ending::damaged:
            end = ended(QueueEvent::damaged, downloader.failure_text());
            break;
        case download::Ending::stopped:
            end = ended(QueueEvent::pause);
            break;
        case download::Ending::failed:
        case download::Ending::none: {
            const std::optional<net::RequestFailure> failure = downloader.request_failure();
            end = ended(failure && net::network_failure(*failure) ? QueueEvent::network_failure
                                                                  : QueueEvent::refused,
                        downloader.failure_text());
            break;
        }
    }
    end.path = record.path;
    end.bytes = record.bytes;
    end.full_size = record.full_size;
    return end;
}

}  // namespace lorevane::queue
