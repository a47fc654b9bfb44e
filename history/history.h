#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The download history: one record per novel and site, written by both front ends when a
// download starts and when it ends, in one SQLite file that the window and the command line
// share. Texts at this interface are GBK; the file holds UTF-8.
namespace lorevane::history {

// Damaged: the file did not read through as an archive and was moved aside (`path` is where).
// Deleted: the user moved the file to the desktop's trash.
enum class State { complete, partial, damaged, deleted };

// The state's name in the file: "complete", "partial", "damaged", "deleted".
const char* state_name(State state);

// One per novel and site; texts GBK.
struct Record {
    std::string site;  // the site's base address, as the front end uses it
    std::string id;
    std::string title;
    std::string path;                       // the file's path
    std::int64_t bytes = 0;                 // bytes on disk when last written
    std::optional<std::int64_t> full_size;  // the server's full size when known
    State state = State::partial;
    // The two below are bytes as they came, not GBK; empty when there is none.
    std::string sha256;     // a complete download's file, lower-case hex
    std::string validator;  // the server's ETag as sent, quotes included, else its Last-Modified
    // The novel's time and size as the listing showed them when its download started; empty
    // when not known, and then a later write keeps the ones recorded.
    std::string listing_time;
    std::string listing_size;
    // As the list showed it when the download started; empty when not known, kept as above.
    std::string author;
    std::int64_t first_time = 0;  // Unix seconds
    std::int64_t last_time = 0;
};

// What the list shows for a novel that has a record whose file is still there.
struct Mark {
    State state;
    std::string path;  // GBK
    // Partial only, and only when the full size is known: bytes on disk × 100 ÷ full size,
    // truncated, at most 100.
    std::optional<int> percent;
    // Complete only: the listing's time and size when the download started, as recorded.
    std::string listing_time;
    std::string listing_size;
};

// What became of one write: written; refused for now because another program holds the file's
// lock, which a later try may get past; or failed for good (a file that cannot be written, a
// history that cannot be used). A write that failed for good is said once by the diagnostics; a
// busy one is not, its writer deciding when to give up.
struct Written {
    enum class Outcome { written, busy, failed };
    Outcome outcome = Outcome::written;
    std::string error;  // why it was not written, in SQLite's words
    explicit operator bool() const { return outcome == Outcome::written; }
};

// Where the history says what is wrong with it: a line at a time, without its newline.
using Diagnostics = std::function<void(const std::string& line)>;

class History {
  public:
    // How long a read or a write waits for another program's lock before it fails.
    static constexpr std::chrono::milliseconds default_busy_timeout{5000};

    // Opens or creates the history at `path` (a file-system path, like settings::history_path's),
    // creating its folder. Never fails, and needs no write lock unless the file's schema is older:
    // - a file that is not a database, has a newer schema or a table this program did not make,
    //   and a file of this user's that cannot be written, is renamed to "<path>.broken-<time>"
    //   and a new history is started;
    // - another user's file that cannot be written is read as it is;
    // - a history that cannot be opened or read at all gives an object whose writes do nothing
    //   and whose reads fail.
    // Each of these says so in one line. The history keeps `diagnostics`, and says there once
    // when a write fails later, and once when a read fails.
    static std::unique_ptr<History> open(
        const std::string& path, Diagnostics diagnostics,
        std::chrono::milliseconds busy_timeout = default_busy_timeout);

    // Opens the history at `path` for the marks of a page only, as a program that shows them
    // and writes nothing does: no file is made, moved aside or brought up to date, and a file
    // this program cannot read as it is gets the checks of `open`, which say what is wrong. A
    // file that is not there marks nothing and says nothing. Nothing is written through it.
    static std::unique_ptr<History> open_to_read(
        const std::string& path, Diagnostics diagnostics,
        std::chrono::milliseconds busy_timeout = default_busy_timeout);

    // As `open`, but the file is opened when the history is first used, or by `open_now`: a
    // program's start can put its window on the screen first.
    static std::unique_ptr<History> open_when_used(
        const std::string& path, Diagnostics diagnostics,
        std::chrono::milliseconds busy_timeout = default_busy_timeout);
    // Opens the file now if it is still to be opened.
    void open_now() const;

    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The times of the records written from now on; the system clock in Unix seconds unless set.
    void set_clock(std::function<std::int64_t()> clock);

    // Inserts the record or updates the novel's record (its first time kept). The record's
    // times are ignored: the history stamps them from its clock. A full size that is not known
    // keeps the one recorded; the other fields are written as given.
    Written download_started(const Record& record);
    // Updates the path, state, bytes, full size (when known), SHA-256, validator and last time
    // of the novel's record, inserting it when it is missing.
    Written download_ended(const Record& record);

    // One query for the whole page: the marks of those of `ids` that have a record for `site`
    // whose file still exists (complete: with the recorded size; partial: any size, percent
    // from the size on disk now; damaged: none). None when the history cannot be read.
    std::map<std::string, Mark> marks(const std::string& site,
                                      const std::vector<std::string>& ids) const;
    // Newest (last time) first; none when the history cannot be read.
    std::optional<std::vector<Record>> records() const;
    // The novel's record; none also when the history cannot be read.
    std::optional<Record> record(const std::string& site, const std::string& id) const;
    // The record whose file is `path` (as recorded: callers record absolute paths), the newest
    // when there are several; none also when the history cannot be read.
    std::optional<Record> record_at(const std::string& path) const;

    // False for the history that writes nothing and reads nothing.
    bool usable() const;

  private:
    struct Store;
    History(std::string path, Diagnostics diagnostics);

    void say(const std::string& line) const;
    // A failed write, and a failed read, are each told once.
    // The outcome of a write whose statement ended with `code`, said once when it failed.
    Written written(int code, const std::string& error);
    void read_failed(const std::string& error) const;

    std::string path_;
    Diagnostics diagnostics_;
    // The store, opened first when the opening was left for the first use.
    Store* store() const;
    // The store with its queries that read records compiled; none when there is no store or they
    // do not compile on it, which is then said once.
    Store* store_to_read() const;
    void open_store(std::chrono::milliseconds busy_timeout) const;

    mutable std::unique_ptr<Store> store_;
    // Set while the file is still to be opened, with the wait for another program's lock.
    mutable std::optional<std::chrono::milliseconds> pending_open_;
    std::function<std::int64_t()> clock_;
    mutable bool said_write_failed_ = false;
    mutable bool said_read_failed_ = false;
    // Every public call holds it: the window's thread and the download workers share one
    // history.
    mutable std::recursive_mutex mutex_;
};

}  // namespace lorevane::history
