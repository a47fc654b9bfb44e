/*
 * Keeps the download queue as rows of a SQLite table in the history's file, and turns GBK texts
 * into UTF-8 on the way in and back on the way out. Each change opens a WriteTransaction, reads
 * the row through select_items and read_item, moves its state with transition() inside apply_in,
 * writes it back with write_item and commits. An early return rolls everything back. A claim names
 * its runner by process id, process start time and a per-object serial, so claim_next can give
 * back the items of a runner that has gone. clock_ supplies every time written, so it can be
 * replaced.
 */
#include "history/download_queue.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "text/gbk_text.h"

namespace lorevane::history {
namespace {

// read_item reads these columns by index, 0 to 18, so a new column goes at the end here and is
// read at the next index.
constexpr std::string_view item_columns =
    "item, site, id, title, folder, listing_time, listing_size, state, position, path, bytes, "
    "full_size, attempts, next_try, reason, claimed_by, claimed_time, added_time, author";

// The key under which jobs() and set_jobs() keep the number of parallel downloads among the
// history's settings.
constexpr const char* jobs_setting = "jobs";

std::int64_t system_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The row `query` stands on, its columns in item_columns' order.
QueueItem read_item(const Statement& query) {
    QueueItem item;
    item.item = query.number(0);
    item.novel.site = text::to_gbk(query.text(1));
    item.novel.id = text::to_gbk(query.text(2));
    item.novel.title = text::to_gbk(query.text(3));
    item.novel.folder = text::to_gbk(query.text(4));
    item.novel.listing_time = text::to_gbk(query.text(5));
    item.novel.listing_size = text::to_gbk(query.text(6));
    // A state text that queue_state_of does not know reads as waiting rather than failing the
    // whole read.
    item.state = queue_state_of(query.text(7)).value_or(QueueState::waiting);
    item.position = query.number(8);
    item.path = text::to_gbk(query.text(9));
    item.bytes = query.number(10);
    // A NULL full_size stays empty, meaning the full size is not known, which is not the same as a
    // size of zero.
    if (!query.is_null(11)) item.full_size = query.number(11);
    item.attempts = static_cast<int>(query.number(12));
    item.next_try = query.number(13);
    item.reason = text::to_gbk(query.text(14));
    // Not converted: process_claimer builds it from digits and colons only.
    item.claimed_by = query.text(15);
    item.claimed_time = query.number(16);
    item.added_time = query.number(17);
    item.novel.author = text::to_gbk(query.text(18));
    return item;
}

// Every row of `query`; none when it cannot be read.
std::optional<std::vector<QueueItem>> read_items(Statement query) {
    // A statement that failed to prepare gives none, not an empty list, so callers can tell an
    // unreadable file from an empty queue.
    if (!query) return std::nullopt;
    std::vector<QueueItem> items;
    int code = SQLITE_ROW;
    while ((code = query.step()) == SQLITE_ROW) items.push_back(read_item(query));
    // An error partway through the rows, such as SQLITE_BUSY, discards the rows read so far
    // instead of returning part of the list.
    if (code != SQLITE_DONE) return std::nullopt;
    return items;
}

// For example, select_items("LIMIT 1") gives "SELECT item, site, …, author FROM queue LIMIT 1";
// `where` may hold any trailing clause.
std::string select_items(std::string_view where) {
    return "SELECT " + std::string(item_columns) + " FROM queue " + std::string(where);
}

// The start time of process `pid` in clock ticks since boot (/proc/<pid>/stat, field 22);
// none when no such process runs.
std::optional<std::string> process_start_time(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name, field 2, is in parentheses and may hold blanks and parentheses itself.
    const std::size_t name_end = line.rfind(')');
    // A line with no ')' is not a stat line.
    if (name_end == std::string::npos) return std::nullopt;
    // The text after the last ')' starts at field 3. For "12 (a) b) S 1 …", field 3 is "S".
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    // A line with fewer than 22 fields gives none.
    for (int number = 3; number <= 22 && fields >> field; ++number)
        if (number == 22) return field;
    return std::nullopt;
}

// Every DownloadQueue made in this process takes the next serial from this counter, so two queues
// in one process never share a claimer. It is atomic so that constructions on different threads
// never repeat a serial.
std::atomic<int> queue_objects{0};

// A write transaction that is undone unless committed.
class WriteTransaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, so no other writer can slip in between this
    // transaction's reads and writes. If the lock is not granted within the busy timeout, open_ is
    // false and nothing is undone later.
    explicit WriteTransaction(const Database& database)
        : database_(database), open_(database.execute("BEGIN IMMEDIATE") == SQLITE_OK) {}
    ~WriteTransaction() {
        if (open_) database_.execute("ROLLBACK");
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool open() const { return open_; }
    // After a failed COMMIT, open_ stays true, so the destructor still rolls back.
    bool commit() {
        if (!open_ || database_.execute("COMMIT") != SQLITE_OK) return false;
        open_ = false;
        return true;
    }

  private:
    const Database& database_;
    bool open_;
};

// Gives none both for a missing row and for a statement that will not prepare; callers treat the
// two the same.
std::optional<QueueItem> item_in(const Database& database, std::int64_t number) {
    Statement query = database.prepare(select_items("WHERE item = ?1"));
    if (!query) return std::nullopt;
    query.bind(1, number);
    if (query.step() != SQLITE_ROW) return std::nullopt;
    return read_item(query);
}

// Writes what may change of an item after it was queued.
bool write_item(const Database& database, const QueueItem& item) {
    // Site, id, title, folder, listing, author and added_time are not written here; only add's own
    // UPDATE changes them.
    Statement update = database.prepare(R"sql(
UPDATE queue SET state = ?2, position = ?3, path = ?4, bytes = ?5, full_size = ?6, attempts = ?7,
                 next_try = ?8, reason = ?9, claimed_by = ?10, claimed_time = ?11
WHERE item = ?1)sql");
    if (!update) return false;
    update.bind(1, item.item);
    update.bind(2, std::string_view(queue_state_name(item.state)));
    update.bind(3, item.position);
    // Path and reason go back as UTF-8, the reverse of read_item's to_gbk.
    update.bind_text_or_null(4, text::to_utf8(item.path));
    update.bind(5, item.bytes);
    update.bind(6, item.full_size);
    update.bind(7, static_cast<std::int64_t>(item.attempts));
    update.bind(8, item.next_try);
    update.bind_text_or_null(9, text::to_utf8(item.reason));
    update.bind_text_or_null(10, item.claimed_by);
    update.bind(11, item.claimed_time);
    return update.step() == SQLITE_DONE;
}

// Binds what a front end queues: ?1 site, ?2 id, ?3 title, ?4 folder, ?5 listing time, ?6 listing
// size, ?7 `now` as the time it was added, ?8 author.
void bind_new_item(Statement& statement, const NewItem& novel, std::int64_t now) {
    statement.bind(1, text::to_utf8(novel.site));
    statement.bind(2, text::to_utf8(novel.id));
    statement.bind(3, text::to_utf8(novel.title));
    statement.bind(4, text::to_utf8(novel.folder));
    statement.bind_text_or_null(5, text::to_utf8(novel.listing_time));
    statement.bind_text_or_null(6, text::to_utf8(novel.listing_size));
    statement.bind(7, now);
    statement.bind_text_or_null(8, text::to_utf8(novel.author));
}

bool delete_item(const Database& database, std::int64_t number) {
    Statement erase = database.prepare("DELETE FROM queue WHERE item = ?1");
    if (!erase) return false;
    erase.bind(1, number);
    return erase.step() == SQLITE_DONE;
}

// Moves `item` by `event` and lets `change` adjust it; false when the event does not apply.
bool apply_in(const Database& database, QueueItem item, QueueEvent event,
              const std::function<void(QueueItem&)>& change) {
    // The transition table decides. A removing event deletes the row, and `change` is then never
    // run.
    const Transition next = transition(item.state, event);
    if (!next.applies) return false;
    if (next.removes) return delete_item(database, item.item);
    item.state = next.to;
    // A removing item's runner still holds it, until its transfer has stopped.
    if (item.state != QueueState::running && item.state != QueueState::removing)
        item.claimed_by.clear();
    // Runs after the state and the claim are set, so `change` may set claimed_by itself, as
    // claim_next does.
    if (change) change(item);
    return write_item(database, item);
}

// This process's id and start time (so that a later process that reuses the id is not taken
// for it) and a number of the queue object's own.
std::string process_claimer(int serial) {
    // Gives, for example, "4321:98765:1". The start time is "0" when /proc cannot be read.
    const long pid = static_cast<long>(::getpid());
    return std::to_string(pid) + ":" + process_start_time(pid).value_or("0") + ":" +
           std::to_string(serial);
}

}  // namespace

// Parses the process id and the start time and ignores the serial. "4321:98765:2" is alive when
// /proc/4321/stat has "98765" as field 22. A text with fewer than two colons, or with a process id
// of zero or below, gives false.
bool claimer_alive(std::string_view claimed_by) {
    const std::size_t pid_end = claimed_by.find(':');
    const std::size_t start_end = claimed_by.find(':', pid_end + 1);
    if (pid_end == std::string_view::npos || start_end == std::string_view::npos) return false;
    const std::optional<std::int64_t> pid = text::whole_number(claimed_by.substr(0, pid_end));
    if (!pid || *pid <= 0) return false;
    const std::optional<std::string> started = process_start_time(static_cast<long>(*pid));
    return started && *started == claimed_by.substr(pid_end + 1, start_end - pid_end - 1);
}

std::unique_ptr<DownloadQueue> DownloadQueue::open(const std::string& path,
                                                   std::chrono::milliseconds busy_timeout) {
    std::string error;
    Database database = Database::open(path, error);
    if (!database) return nullptr;
    // The busy timeout makes a locked file wait this long before a statement returns SQLITE_BUSY;
    // BEGIN IMMEDIATE relies on it.
    const std::string pragma = "PRAGMA busy_timeout = " + std::to_string(busy_timeout.count());
    if (database.execute(pragma.c_str()) != SQLITE_OK) return nullptr;
    // A file whose schema has no queue yet cannot prepare this.
    if (!database.prepare(select_items("LIMIT 1"))) {
        // A file, or a folder, that takes no writes: the queue is read as it is, and its
        // changes fail.
        if (!Database::refused_as_read_only(database.error_code())) return nullptr;
        // Opened a second time, read-only, with the same busy timeout and the same check that a
        // queue table is there.
        database = Database::open_to_read(path, error);
        if (!database || database.execute(pragma.c_str()) != SQLITE_OK ||
            !database.prepare(select_items("LIMIT 1")))
            return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<DownloadQueue>(new DownloadQueue(std::move(database)));
}

// ++queue_objects gives the first queue object serial 1.
DownloadQueue::DownloadQueue(Database database)
    : database_(std::move(database)),
      clock_(system_now),
      claimer_(process_claimer(++queue_objects)) {}

DownloadQueue::~DownloadQueue() = default;

void DownloadQueue::set_clock(std::function<std::int64_t()> clock) {
    clock_ = std::move(clock);
}

std::optional<std::int64_t> DownloadQueue::add(const NewItem& novel) {
    WriteTransaction transaction(database_);
    if (!transaction.open()) return std::nullopt;
    if (std::optional<QueueItem> queued = find(novel.site, novel.id)) {
        // An item whose state does not take requeue keeps its number and changes nothing; the
        // destructor rolls back the empty transaction.
        if (!transition(queued->state, QueueEvent::requeue).applies) return queued->item;
        Statement update = database_.prepare(R"sql(
UPDATE queue SET title = ?3, folder = ?4, listing_time = ?5, listing_size = ?6, added_time = ?7,
                 author = ?8, position = (SELECT coalesce(max(position), 0) + 1 FROM queue)
WHERE site = ?1 AND id = ?2)sql");
        if (!update) return std::nullopt;
        bind_new_item(update, novel, clock_());
        if (update.step() != SQLITE_DONE) return std::nullopt;
        // The row is read again because write_item rewrites position: writing `queued` back would
        // undo the new position set just above.
        const std::optional<QueueItem> updated = item_in(database_, queued->item);
        const bool requeued =
            updated && apply_in(database_, *updated, QueueEvent::requeue, [](QueueItem& again) {
                again.path.clear();
                again.bytes = 0;
                again.full_size.reset();
                again.attempts = 0;
                again.next_try = 0;
                again.reason.clear();
            });
        if (!requeued || !transaction.commit()) return std::nullopt;
        return queued->item;
    }
    // The new position is one past the highest. An empty queue gives 1, and positions 1, 2 and 5
    // give 6. The immediate transaction keeps another writer from taking the same number.
    Statement insert = database_.prepare(R"sql(
INSERT INTO queue (site, id, title, folder, listing_time, listing_size, state, position,
                   added_time, author)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'waiting', (SELECT coalesce(max(position), 0) + 1 FROM queue),
        ?7, ?8))sql");
    if (!insert) return std::nullopt;
    bind_new_item(insert, novel, clock_());
    if (insert.step() != SQLITE_DONE) return std::nullopt;
    // Read back inside the same transaction to learn the item number the insert gave the row.
    const std::optional<QueueItem> added = find(novel.site, novel.id);
    if (!added || !transaction.commit()) return std::nullopt;
    return added->item;
}

std::optional<std::vector<QueueItem>> DownloadQueue::items() const {
    return read_items(database_.prepare(select_items("ORDER BY position")));
}

std::optional<QueueItem> DownloadQueue::item(std::int64_t item) const {
    return item_in(database_, item);
}

std::optional<QueueItem> DownloadQueue::find(const std::string& site, const std::string& id) const {
    Statement query = database_.prepare(select_items("WHERE site = ?1 AND id = ?2"));
    if (!query) return std::nullopt;
    // Site and id are matched as UTF-8, the form the file holds.
    query.bind(1, text::to_utf8(site));
    query.bind(2, text::to_utf8(id));
    if (query.step() != SQLITE_ROW) return std::nullopt;
    return read_item(query);
}

bool DownloadQueue::apply(std::int64_t item, QueueEvent event,
                          const std::function<void(QueueItem&)>& change) {
    WriteTransaction transaction(database_);
    if (!transaction.open()) return false;
    const std::optional<QueueItem> found = item_in(database_, item);
    // Commits only when the item exists and the event applied and was written; otherwise the
    // destructor rolls back.
    return found && apply_in(database_, *found, event, change) && transaction.commit();
}

bool DownloadQueue::remove(std::int64_t item) {
    return apply(item, QueueEvent::remove);
}

bool DownloadQueue::pause(std::int64_t item) {
    return apply(item, QueueEvent::pause);
}

bool DownloadQueue::resume(std::int64_t item) {
    return apply(item, QueueEvent::resume, [](QueueItem& resumed) {
        resumed.attempts = 0;
        resumed.next_try = 0;
        resumed.reason.clear();
    });
}

bool DownloadQueue::move_up(std::int64_t item) {
    return move(item, true);
}

bool DownloadQueue::move_down(std::int64_t item) {
    return move(item, false);
}

// Swaps positions with the nearest item in the chosen direction, so gaps survive. With positions 3
// and 7 and nothing between them, moving 7 up gives it 3 and gives the other item 7.
bool DownloadQueue::move(std::int64_t item, bool up) {
    WriteTransaction transaction(database_);
    if (!transaction.open()) return false;
    std::optional<QueueItem> moved = item_in(database_, item);
    if (!moved) return false;
    Statement query =
        database_.prepare(select_items(up ? "WHERE position < ?1 ORDER BY position DESC LIMIT 1"
                                          : "WHERE position > ?1 ORDER BY position LIMIT 1"));
    if (!query) return false;
    query.bind(1, moved->position);
    // There is no neighbour: the item is already at the end it moves towards.
    if (query.step() != SQLITE_ROW) return false;
    QueueItem neighbour = read_item(query);
    std::swap(moved->position, neighbour.position);
    return write_item(database_, *moved) && write_item(database_, neighbour) &&
           transaction.commit();
}

// All or nothing: a single failed removal returns 0 and rolls back the ones before it.
int DownloadQueue::clear_finished() {
    WriteTransaction transaction(database_);
    if (!transaction.open()) return 0;
    const std::optional<std::vector<QueueItem>> all = items();
    if (!all) return 0;
    int cleared = 0;
    for (const QueueItem& item : *all) {
        // Skips the items whose clear event does not remove them.
        if (!transition(item.state, QueueEvent::clear).removes) continue;
        if (!apply_in(database_, item, QueueEvent::clear, {})) return 0;
        ++cleared;
    }
    return transaction.commit() ? cleared : 0;
}

std::optional<QueueItem> DownloadQueue::claim_next() {
    WriteTransaction transaction(database_);
    if (!transaction.open()) return std::nullopt;
    const std::optional<std::vector<QueueItem>> running =
        read_items(database_.prepare(select_items("WHERE state IN ('running', 'removing')")));
    if (!running) return std::nullopt;
    // A runner that ended on purpose paused its items; one that is gone without doing so
    // crashed or was killed, and its items were still wanted: they wait for the next runner,
    // which resumes their files as the history allows.
    for (const QueueItem& item : *running) {
        // Only the claiming process is checked, not claimed_time, so a live process that has
        // stalled keeps its items.
        if (claimer_alive(item.claimed_by)) continue;
        if (!apply_in(database_, item, QueueEvent::give_back, {})) return std::nullopt;
    }
    const std::int64_t now = clock_();
    Statement due = database_.prepare(
        select_items("WHERE state = 'waiting' AND next_try <= ?1 ORDER BY position LIMIT 1"));
    if (!due) return std::nullopt;
    due.bind(1, now);
    if (due.step() != SQLITE_ROW) {
        // The items given back stay given back.
        transaction.commit();
        return std::nullopt;
    }
    QueueItem claimed = read_item(due);
    // `now` is read once, so the due test and claimed_time agree.
    const bool written = apply_in(database_, claimed, QueueEvent::claim, [&](QueueItem& item) {
        item.claimed_by = claimer_;
        item.claimed_time = now;
    });
    if (!written || !transaction.commit()) return std::nullopt;
    // Read again so the caller sees the row as written, with its new state and claim.
    return item_in(database_, claimed.item);
}

bool DownloadQueue::has_work() const {
    // Waiting items count whether or not they are due. Running items count only under this
    // object's claim, and removing items never count.
    Statement query = database_.prepare(
        "SELECT count(*) FROM queue WHERE state = 'waiting' OR "
        "(state = 'running' AND claimed_by = ?1)");
    if (!query) return false;
    query.bind(1, claimer_);
    return query.step() == SQLITE_ROW && query.number(0) > 0;
}

std::optional<std::int64_t> DownloadQueue::next_due() const {
    Statement query = database_.prepare(
        "SELECT min(next_try) FROM queue WHERE state = 'waiting' AND next_try > ?1");
    if (!query) return std::nullopt;
    query.bind(1, clock_());
    if (query.step() != SQLITE_ROW || query.is_null(0)) return std::nullopt;
    return query.number(0);
}

bool DownloadQueue::record_progress(std::int64_t item, const std::string& path, std::int64_t bytes,
                                    std::optional<std::int64_t> full_size) {
    WriteTransaction transaction(database_);
    // A file that is busy for a moment does not stop the transfer; the claim stands.
    if (!transaction.open()) return true;
    const std::optional<QueueItem> found = item_in(database_, item);
    // Only a lost claim, or a state that no longer takes progress, stops the transfer. The results
    // of apply_in and commit below do not change the answer.
    if (!found || found->claimed_by != claimer_ ||
        !transition(found->state, QueueEvent::progress).applies)
        return false;
    apply_in(database_, *found, QueueEvent::progress, [&](QueueItem& going) {
        going.path = path;
        going.bytes = bytes;
        if (full_size) going.full_size = full_size;
        // The heartbeat: the time this runner last said it was at work.
        going.claimed_time = clock_();
    });
    transaction.commit();
    return true;
}

bool DownloadQueue::record_end(std::int64_t item, const QueueEnd& end) {
    WriteTransaction transaction(database_);
    // The mask keeps SQLite's primary result code, so an extended busy or locked code counts as
    // held too. end_held_up_ is set again on every call.
    const int held = database_.error_code() & 0xFF;
    end_held_up_ = !transaction.open() && (held == SQLITE_BUSY || held == SQLITE_LOCKED);
    if (!transaction.open()) return false;
    std::optional<QueueItem> found = item_in(database_, item);
    if (!found) return false;
    const auto take_bytes = [&](QueueItem& ended) {
        ended.path = end.path;
        ended.bytes = end.bytes;
        if (end.full_size) ended.full_size = end.full_size;
    };
    // This branch is taken when the item is no longer running or removing under this claim.
    if (found->claimed_by != claimer_ ||
        (found->state != QueueState::running && found->state != QueueState::removing)) {
        // Claimed again meanwhile: the bytes are the new claimer's to tell.
        if (!found->claimed_by.empty()) return false;
        // An unclaimed item, for example one paused elsewhere, keeps its state and only takes the
        // bytes.
        take_bytes(*found);
        return write_item(database_, *found) && transaction.commit();
    }
    QueueEvent event = end.event;
    // For example, attempts 2 gives failures 3 and asks retry_delay(3); when that gives none, the
    // retries are spent and the failure becomes network_exhausted.
    const int failures = found->attempts + 1;
    const std::optional<std::chrono::seconds> delay = retry_delay(failures);
    if (event == QueueEvent::network_failure && !delay) event = QueueEvent::network_exhausted;
    const bool written = apply_in(database_, *found, event, [&](QueueItem& ended) {
        take_bytes(ended);
        ended.reason = end.reason;
        switch (event) {
            case QueueEvent::network_failure:
                ended.attempts = failures;
                // The next try is the current time plus the delay in seconds; claim_next skips the
                // item until then.
                ended.next_try = clock_() + delay->count();
                break;
            case QueueEvent::network_exhausted:
                ended.attempts = failures;
                break;
            case QueueEvent::busy:
                ended.next_try = clock_() + busy_delay.count();
                break;
            case QueueEvent::complete:
                // A completed download clears the failure count and the reason left by earlier
                // tries.
                ended.attempts = 0;
                ended.reason.clear();
                break;
            default:
                break;
        }
    });
    return written && transaction.commit();
}

int DownloadQueue::jobs() const {
    int code = 0;
    const std::optional<std::string> value = read_setting(database_, jobs_setting, code);
    const std::optional<std::int64_t> jobs = value ? text::whole_number(*value) : std::nullopt;
    // A missing, non-numeric or out-of-range setting reads as default_jobs, so "7" gives 2.
    if (!jobs || *jobs < min_jobs || *jobs > max_jobs) return default_jobs;
    return static_cast<int>(*jobs);
}

bool DownloadQueue::set_jobs(int jobs) {
    if (jobs < min_jobs || jobs > max_jobs) return false;
    // An out-of-range number is refused before anything is written.
    return write_setting(database_, jobs_setting, std::to_string(jobs)) == SQLITE_DONE;
}

}  // namespace lorevane::history
