#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// Where the reader left a book. Its texts are UTF-8, as the book's own: GBK cannot hold every
// character of a novel.
struct ReadingPlace {
    std::int64_t offset = 0;  // into the decoded text, of the first character shown
    std::int64_t chapter = 0;
    std::string chapter_title;
    std::string words;        // a few words from the offset, to find the place again
    std::int64_t length = 0;  // of the decoded text
};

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
    // What the check of the complete file could not vouch for (encrypted_note, record_status.h);
    // empty when there is nothing to say.
    std::string note;
    // Written only by set_place; none until the book was read.
    std::optional<ReadingPlace> place;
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

// What records can be ordered by: the library's columns.
enum class RecordKey { title, author, bytes, state, path, last_time };

// One of the site's novels as a listing shows it now (GBK): shown in place of what the history
// recorded of it.
struct ShownNovel {
    std::string id;
    std::string author;
    std::string time;
    std::string size;
};

// The records as the library lists them: ordered by one key, ties by the later write in the
// same direction, and narrowed to those whose title or author holds `filter` (GBK; ASCII letters
// in either case; empty: every record). A record of `site` whose novel is among `shown` goes by
// the author shown there when there is one, and a complete one whose listing shows another time
// or size now by the state updated_label (record_status.h), as the library shows them; a state
// goes by its label.
struct RecordView {
    RecordKey key = RecordKey::last_time;
    bool descending = true;
    std::string filter;
    std::string site;
    std::vector<ShownNovel> shown;
};

// Where a row stands in its view, for a walk that goes on after it.
struct ViewPosition {
    std::string text;         // the key's value when the key is text
    std::int64_t number = 0;  // when it is a number
    std::int64_t write_order = 0;
    std::int64_t row = 0;
};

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

    // Opens the history at `path` to read only, as a program that lists records or shows marks
    // and writes nothing does: no file is made, moved aside or brought up to date, and a file
    // this program cannot read as it is gets the checks of `open`, which say what is wrong. A
    // file that is not there has no records and says nothing. A file that this program could
    // not write (nor its folder) is read read-only, or as immutable when even that fails (see
    // Database::open_to_read), and that downloads are not recorded is said once. Nothing is
    // written through it.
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
    // Updates the path, state, bytes, full size (when known), SHA-256, validator, note and last
    // time of the novel's record, inserting it when it is missing.
    Written download_ended(const Record& record);

    // Keeps where the reader left the novel's book; the record must exist. Its times stay.
    Written set_place(const std::string& site, const std::string& id, const ReadingPlace& place);

    // One query for the whole page: the marks of those of `ids` that have a record for `site`
    // whose file still exists (complete: with the recorded size; partial: any size, percent
    // from the size on disk now; damaged: none). None when the history cannot be read.
    std::map<std::string, Mark> marks(const std::string& site,
                                      const std::vector<std::string>& ids) const;
    // Calls `visit` with every record, newest (last time) first, read from the file a page at a
    // time: a walk holds no more than a page, and `visit` may write to the history (a record it
    // writes becomes the newest and is not met again). `visit` returns false to stop. False when
    // the history cannot be read. A file that no program of this version has opened to write
    // lacks the index of that order, and is read in one query instead.
    bool each_record(const std::function<bool(const Record&)>& visit) const;
    // Calls `visit` with up to `limit` records of `view` in its order, from its first or from
    // the one after `after`, with where each stands. One query runs throughout: `visit` must not
    // write to the history. False when the history cannot be read.
    bool each_record_in(const RecordView& view, const std::optional<ViewPosition>& after,
                        std::size_t limit,
                        const std::function<bool(const Record&, const ViewPosition&)>& visit) const;
    // Every record at once, as each_record gives them: for a history known to be small; lists
    // that the user sees walk with each_record. None when the history cannot be read.
    std::optional<std::vector<Record>> records() const;
    // The novel's record; none also when the history cannot be read.
    std::optional<Record> record(const std::string& site, const std::string& id) const;
    // The record whose file is `path` (as recorded: callers record absolute paths), the newest
    // when there are several; none also when the history cannot be read.
    std::optional<Record> record_at(const std::string& path) const;

    // A choice of the user's that outlives the program's run, kept by name in the history's file
    // (UTF-8 text); none when it was never set or cannot be read.
    std::optional<std::string> setting(std::string_view name) const;
    Written set_setting(std::string_view name, std::string_view value);

    // False for the history that writes nothing and reads nothing.
    bool usable() const;
    // True for a history opened to read whose file is not there: it has no records, and that
    // is no failure.
    bool file_missing() const { return file_missing_; }

  private:
    struct Store;
    History(std::string path, Diagnostics diagnostics);

    void say(const std::string& line) const;
    // A failed write, and a failed read, are each told once.
    // The outcome of a write whose statement ended with `code`, said once when it failed.
    Written written(int code, const std::string& error);
    // Says once that the file is read as it is and nothing is written to it, for `error`.
    void read_as_it_is(const std::string& error) const;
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
    bool file_missing_ = false;
    mutable bool said_write_failed_ = false;
    mutable bool said_read_failed_ = false;
    // Every public call holds it: the window's thread and the download workers share one
    // history.
    mutable std::recursive_mutex mutex_;
};

}  // namespace lorevane::history
