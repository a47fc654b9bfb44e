#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history.h"
#include "history/queue_state.h"
#include "history/sqlite_database.h"

// The download queue, in the history's file, shared by the window and any number of command
// lines: each change is one transaction, and an item is downloaded only by the runner that
// claimed it. Texts at this interface are GBK; the file holds UTF-8.
namespace lorevane::history {

// What a front end queues.
struct NewItem {
    std::string site;  // the site's base address, as the front end uses it
    std::string id;
    std::string title;
    std::string folder;  // the folder chosen when it was queued
    // As the listing showed them, empty when not known; the history records them with the
    // download.
    std::string listing_time;
    std::string listing_size;
    std::string author;  // as the list showed it; empty when not known
};

struct QueueItem {
    std::int64_t item = 0;  // the queue's number for it, unique in the file
    NewItem novel;
    QueueState state = QueueState::waiting;
    std::int64_t position = 0;  // the queue's order, lowest first
    std::string path;           // its file once a download composed it
    std::int64_t bytes = 0;
    std::optional<std::int64_t> full_size;
    int attempts = 0;               // network failures in a row
    std::int64_t next_try = 0;      // Unix seconds; not claimed before
    std::string reason;             // why it failed or was damaged, for a tooltip
    std::string claimed_by;         // the runner that downloads it (see DownloadQueue::claimer)
    std::int64_t claimed_time = 0;  // when that runner last said it is at work
    std::int64_t added_time = 0;
};

// How a claimed item's download ended, as its runner tells the queue.
struct QueueEnd {
    // complete, damaged, network_failure (the queue counts the retries), refused, busy or pause.
    QueueEvent event = QueueEvent::pause;
    std::string path;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> full_size;
    std::string reason;
};

// Whether the process that made a `claimed_by` (see DownloadQueue::claimer) runs now.
bool claimer_alive(std::string_view claimed_by);

class DownloadQueue {
  public:
    // How many items run at once: 同时下载 in the window, --jobs on the command line.
    static constexpr int min_jobs = 1;
    static constexpr int max_jobs = 4;
    static constexpr int default_jobs = 2;

    // A connection of its own to the history's file at `path`, which History::open has brought
    // to this program's schema. None when the file cannot be opened or holds no queue.
    static std::unique_ptr<DownloadQueue> open(
        const std::string& path,
        std::chrono::milliseconds busy_timeout = History::default_busy_timeout);

    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // Unix seconds for added times, claims and retries; the system clock unless set.
    void set_clock(std::function<std::int64_t()> clock);
    // This queue object's name in the items it claims.
    const std::string& claimer() const { return claimer_; }

    // Queues the novel at the end, or finds it queued already: an item that has not ended
    // stays as it is, and one that ended (complete, failed, damaged) is queued again at the end
    // for the folder and listing given now, from the start of its retries. The item's number,
    // none when the file cannot be written.
    std::optional<std::int64_t> add(const NewItem& novel);
    // In the queue's order; none when the file cannot be read.
    std::optional<std::vector<QueueItem>> items() const;
    std::optional<QueueItem> item(std::int64_t item) const;
    std::optional<QueueItem> find(const std::string& site, const std::string& id) const;

    // Each is one event of the item's state machine; false when it does not apply to the item
    // as it stands (or the item is gone, or the file cannot be written).
    bool remove(std::int64_t item);
    bool pause(std::int64_t item);
    bool resume(std::int64_t item);
    // Swaps the item with its neighbour; false at the end it moves towards.
    bool move_up(std::int64_t item);
    bool move_down(std::int64_t item);
    // Removes the complete items; how many went.
    int clear_finished();

    // Gives back the running items whose claimer is gone, then takes the first waiting item
    // whose next try is due, in one write transaction, so that no two runners take the same.
    std::optional<QueueItem> claim_next();
    // Whether any item waits, due or not, or runs by this queue object's claims.
    bool has_work() const;
    // The earliest next try of a waiting item that is not due yet.
    std::optional<std::int64_t> next_due() const;

    // The bytes of an item this object claimed, and the time as its heartbeat; false when the
    // item is no longer running under this claim (paused or removed meanwhile elsewhere): its
    // transfer is then to stop.
    bool record_progress(std::int64_t item, const std::string& path, std::int64_t bytes,
                         std::optional<std::int64_t> full_size);
    // The end of the download of an item this object claimed. A network failure waits for its
    // retry (retry_delay) or, with the retries spent, fails. An item that was paused elsewhere
    // meanwhile keeps that state and takes the bytes. False when the item is gone or another
    // runner has claimed it since.
    bool record_end(std::int64_t item, const QueueEnd& end);
    // Whether the last record_end failed because another program held the queue's file: worth
    // trying again.
    bool end_held_up() const { return end_held_up_; }

    int jobs() const;
    // False for a number outside min_jobs to max_jobs.
    bool set_jobs(int jobs);

  private:
    explicit DownloadQueue(Database database);
    // One event in one write transaction: `change` adjusts the item after its state moved.
    bool apply(std::int64_t item, QueueEvent event,
               const std::function<void(QueueItem&)>& change = {});
    bool move(std::int64_t item, bool up);

    Database database_;
    std::function<std::int64_t()> clock_;
    bool end_held_up_ = false;
    std::string claimer_;
};

}  // namespace lorevane::history
