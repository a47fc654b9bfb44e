#include "history/history.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "history/record_status.h"
#include "history/sqlite_database.h"
#include "text/amount_text.h"
#include "text/gbk_text.h"

namespace lorevane::history {
namespace {

// Each step takes the schema from version n to n + 1 (the first from the empty file to 1); the
// file's user_version counts the steps done. A later version appends a step and never edits one.
constexpr const char* schema_steps[] = {
    R"sql(
CREATE TABLE downloads (
    site       TEXT    NOT NULL,
    id         TEXT    NOT NULL,
    title      TEXT    NOT NULL,
    path       TEXT    NOT NULL,
    bytes      INTEGER NOT NULL,
    full_size  INTEGER,
    state      TEXT    NOT NULL CHECK (state IN ('complete', 'partial')),
    first_time INTEGER NOT NULL,
    last_time  INTEGER NOT NULL,
    -- Counts the writes: of two records written in one second, the later write comes first.
    write_order INTEGER NOT NULL,
    PRIMARY KEY (site, id)
);
CREATE INDEX downloads_by_write_order ON downloads (write_order);
)sql",
    // SQLite cannot change a CHECK: the table is made anew and the records copied into it.
    R"sql(
CREATE TABLE downloads_2 (
    site       TEXT    NOT NULL,
    id         TEXT    NOT NULL,
    title      TEXT    NOT NULL,
    path       TEXT    NOT NULL,
    bytes      INTEGER NOT NULL,
    full_size  INTEGER,
    state      TEXT    NOT NULL CHECK (state IN ('complete', 'partial', 'damaged')),
    first_time INTEGER NOT NULL,
    last_time  INTEGER NOT NULL,
    write_order INTEGER NOT NULL,
    sha256     TEXT,
    validator  TEXT,
    PRIMARY KEY (site, id)
);
INSERT INTO downloads_2 (site, id, title, path, bytes, full_size, state, first_time, last_time,
                         write_order)
    SELECT site, id, title, path, bytes, full_size, state, first_time, last_time, write_order
    FROM downloads;
DROP TABLE downloads;
ALTER TABLE downloads_2 RENAME TO downloads;
CREATE INDEX downloads_by_write_order ON downloads (write_order);
CREATE INDEX downloads_by_path ON downloads (path);
)sql",
    // Deleted: the file went to the desktop's trash. The listing's time and size of the novel
    // when its download started tell whether the site has changed it since. The queue of
    // downloads and the settings both front ends keep live beside the records.
    R"sql(
CREATE TABLE downloads_3 (
    site       TEXT    NOT NULL,
    id         TEXT    NOT NULL,
    title      TEXT    NOT NULL,
    path       TEXT    NOT NULL,
    bytes      INTEGER NOT NULL,
    full_size  INTEGER,
    state      TEXT    NOT NULL CHECK (state IN ('complete', 'partial', 'damaged', 'deleted')),
    first_time INTEGER NOT NULL,
    last_time  INTEGER NOT NULL,
    write_order INTEGER NOT NULL,
    sha256     TEXT,
    validator  TEXT,
    listing_time TEXT,
    listing_size TEXT,
    PRIMARY KEY (site, id)
);
INSERT INTO downloads_3 (site, id, title, path, bytes, full_size, state, first_time, last_time,
                         write_order, sha256, validator)
    SELECT site, id, title, path, bytes, full_size, state, first_time, last_time, write_order,
           sha256, validator
    FROM downloads;
DROP TABLE downloads;
ALTER TABLE downloads_3 RENAME TO downloads;
CREATE INDEX downloads_by_write_order ON downloads (write_order);
CREATE INDEX downloads_by_path ON downloads (path);
CREATE TABLE queue (
    item         INTEGER PRIMARY KEY AUTOINCREMENT,
    site         TEXT    NOT NULL,
    id           TEXT    NOT NULL,
    title        TEXT    NOT NULL,
    folder       TEXT    NOT NULL,
    listing_time TEXT,
    listing_size TEXT,
    state        TEXT    NOT NULL CHECK (state IN ('waiting', 'running', 'paused', 'failed',
                                                   'complete', 'damaged')),
    position     INTEGER NOT NULL,
    path         TEXT,
    bytes        INTEGER NOT NULL DEFAULT 0,
    full_size    INTEGER,
    attempts     INTEGER NOT NULL DEFAULT 0,
    next_try     INTEGER NOT NULL DEFAULT 0,
    reason       TEXT,
    claimed_by   TEXT,
    claimed_time INTEGER,
    added_time   INTEGER NOT NULL,
    UNIQUE (site, id)
);
CREATE INDEX queue_by_position ON queue (position);
CREATE TABLE settings (
    name  TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
)sql",
    // The novel's author as the list showed it, for the library.
    R"sql(
ALTER TABLE downloads ADD COLUMN author TEXT;
ALTER TABLE queue ADD COLUMN author TEXT;
)sql",
    // A running item taken off the queue is removing until its runner has stopped it.
    R"sql(
CREATE TABLE queue_2 (
    item         INTEGER PRIMARY KEY AUTOINCREMENT,
    site         TEXT    NOT NULL,
    id           TEXT    NOT NULL,
    title        TEXT    NOT NULL,
    folder       TEXT    NOT NULL,
    listing_time TEXT,
    listing_size TEXT,
    state        TEXT    NOT NULL CHECK (state IN ('waiting', 'running', 'paused', 'failed',
                                                   'complete', 'damaged', 'removing')),
    position     INTEGER NOT NULL,
    path         TEXT,
    bytes        INTEGER NOT NULL DEFAULT 0,
    full_size    INTEGER,
    attempts     INTEGER NOT NULL DEFAULT 0,
    next_try     INTEGER NOT NULL DEFAULT 0,
    reason       TEXT,
    claimed_by   TEXT,
    claimed_time INTEGER,
    added_time   INTEGER NOT NULL,
    author       TEXT,
    UNIQUE (site, id)
);
INSERT INTO queue_2 SELECT item, site, id, title, folder, listing_time, listing_size, state,
    position, path, bytes, full_size, attempts, next_try, reason, claimed_by, claimed_time,
    added_time, author FROM queue;
-- Item numbers are never given twice, not even those of items taken off before.
DELETE FROM sqlite_sequence WHERE name = 'queue_2';
INSERT INTO sqlite_sequence (name, seq) SELECT 'queue_2', seq FROM sqlite_sequence
    WHERE name = 'queue';
DROP TABLE queue;
ALTER TABLE queue_2 RENAME TO queue;
CREATE INDEX queue_by_position ON queue (position);
)sql",
    // What the check of a complete file could not vouch for, such as encrypted entries.
    R"sql(
ALTER TABLE downloads ADD COLUMN note TEXT;
)sql",
    // Where the reader left the book: the offset into its decoded text of the first character
    // shown, the chapter there with its title, a few words from the offset, and the text's length.
    R"sql(
ALTER TABLE downloads ADD COLUMN place_offset INTEGER;
ALTER TABLE downloads ADD COLUMN place_chapter INTEGER;
ALTER TABLE downloads ADD COLUMN place_title TEXT;
ALTER TABLE downloads ADD COLUMN place_words TEXT;
ALTER TABLE downloads ADD COLUMN place_length INTEGER;
)sql",
};
constexpr int schema_version = static_cast<int>(std::size(schema_steps));

// Ids per marks query: far below SQLite's bound on parameters, and more than a page holds.
constexpr std::size_t ids_per_query = 500;

constexpr State states[] = {State::complete, State::partial, State::damaged, State::deleted};

State state_of(std::string_view name) {
    for (const State state : states)
        if (name == state_name(state)) return state;
    return State::partial;
}

// The columns a Record is read from, in the order read_record takes them; named with their
// table, for the queries that join another.
constexpr std::string_view record_columns =
    "downloads.site, downloads.id, downloads.title, downloads.path, downloads.bytes, "
    "downloads.full_size, downloads.state, downloads.first_time, downloads.last_time, "
    "downloads.sha256, downloads.validator, downloads.listing_time, downloads.listing_size, "
    "downloads.author, downloads.note, downloads.place_offset, downloads.place_chapter, "
    "downloads.place_title, downloads.place_words, downloads.place_length";
constexpr int record_column_count = 20;
constexpr std::string_view newest_first = " ORDER BY last_time DESC, write_order DESC";

// The records a walk through the history reads at a time.
constexpr std::size_t records_per_page = 256;

// Walks newest first through this index instead of sorting the whole table first. It is made
// when a file is opened to be written, beside the schema's steps: a file without it, written by
// an earlier version or read-only, is read all the same.
constexpr std::string_view newest_first_index = "downloads_newest_first";

std::string make_newest_first_index() {
    return "CREATE INDEX IF NOT EXISTS " + std::string(newest_first_index) +
           " ON downloads (last_time, write_order)";
}

// Takes the schema from `version` to the newest in one transaction that the caller holds.
bool migrate(const Database& database, int version) {
    for (; version < schema_version; ++version) {
        if (database.execute(schema_steps[version]) != SQLITE_OK) return false;
        // The pragma takes no parameter; the number is the program's own.
        const std::string pragma = "PRAGMA user_version = " + std::to_string(version + 1);
        if (database.execute(pragma.c_str()) != SQLITE_OK) return false;
    }
    return true;
}

int set_busy_timeout(const Database& database, std::chrono::milliseconds timeout) {
    const std::string pragma = "PRAGMA busy_timeout = " + std::to_string(timeout.count());
    return database.execute(pragma.c_str());
}

// The downloads table's columns, a line each: name, type, not null, default, place in the key.
std::optional<std::string> table_columns(const Database& database) {
    Statement info = database.prepare("PRAGMA table_info(downloads)");
    if (!info) return std::nullopt;
    std::string columns;
    int code = SQLITE_ROW;
    while ((code = info.step()) == SQLITE_ROW) {
        for (int column = 1; column <= 5; ++column) columns += info.text(column) + " ";
        columns += "\n";
    }
    if (code != SQLITE_DONE) return std::nullopt;
    return columns;
}

// The columns as the schema steps make them, made again in memory.
std::string columns_made() {
    std::string error;
    const Database made = Database::open(":memory:", error);
    if (!made || !migrate(made, 0)) return {};
    return table_columns(made).value_or(std::string());
}

// What a write that failed with `code` says of the file.
enum class Refusal {
    not_ours,   // the table refuses what this program writes: it is not this program's
    read_only,  // the file, or what it lies on, takes no writes
    for_now     // another program's lock, a full disk: it may be written later
};

Refusal refusal_of(int code) {
    switch (code & 0xff) {
        case SQLITE_ERROR:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return Refusal::not_ours;
        case SQLITE_READONLY:
            return Refusal::read_only;
        default:
            return Refusal::for_now;
    }
}

std::string system_error_text(int error) {
    return std::generic_category().message(error);
}

bool file_exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Why this process could not write the file at `path`, or make the files SQLite keeps beside
// it; none when it could.
std::optional<std::string> why_not_writable(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return system_error_text(errno);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK, AT_EACCESS) != 0)
        return "its folder: " + system_error_text(errno);
    return std::nullopt;
}

bool owned_by_this_user(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

// Renames `path`, with the journal files SQLite keeps beside it, to "<path>.broken-<time>";
// a stale write-ahead log left beside a new file would be replayed into it.
bool move_aside(const std::string& path, std::int64_t now, std::string& moved_to,
                std::string& error) {
    std::string aside = path + ".broken-" + std::to_string(now);
    for (int n = 2; file_exists(aside); ++n)
        aside = path + ".broken-" + std::to_string(now) + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = system_error_text(errno);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string companion = path + suffix;
        if (file_exists(companion)) std::rename(companion.c_str(), (aside + suffix).c_str());
    }
    moved_to = aside;
    return true;
}

std::int64_t system_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// SQLite's result code of one write of `record`, with its words on a failure in `error`.
int write(const Database& database, Statement& statement, const Record& record, std::int64_t now,
          std::string& error) {
    statement.bind(1, text::to_utf8(record.site));
    statement.bind(2, text::to_utf8(record.id));
    statement.bind(3, text::to_utf8(record.title));
    statement.bind(4, text::to_utf8(record.path));
    statement.bind(5, record.bytes);
    statement.bind(6, record.full_size);
    statement.bind(7, std::string_view(state_name(record.state)));
    statement.bind_text_or_null(8, record.sha256);
    statement.bind_text_or_null(9, record.validator);
    statement.bind(10, now);
    statement.bind_text_or_null(11, text::to_utf8(record.listing_time));
    statement.bind_text_or_null(12, text::to_utf8(record.listing_size));
    statement.bind_text_or_null(13, text::to_utf8(record.author));
    statement.bind_text_or_null(14, text::to_utf8(record.note));
    const int code = statement.step();
    if (code != SQLITE_DONE) error = database.error();
    statement.reset();
    return code;
}

// The row `query` stands on, its columns in record_columns' order.
Record read_record(const Statement& query) {
    Record record;
    record.site = text::to_gbk(query.text(0));
    record.id = text::to_gbk(query.text(1));
    record.title = text::to_gbk(query.text(2));
    record.path = text::to_gbk(query.text(3));
    record.bytes = query.number(4);
    if (!query.is_null(5)) record.full_size = query.number(5);
    record.state = state_of(query.text(6));
    record.first_time = query.number(7);
    record.last_time = query.number(8);
    record.sha256 = query.text(9);
    record.validator = query.text(10);
    record.listing_time = text::to_gbk(query.text(11));
    record.listing_size = text::to_gbk(query.text(12));
    record.author = text::to_gbk(query.text(13));
    record.note = text::to_gbk(query.text(14));
    if (!query.is_null(15)) {
        ReadingPlace place;
        place.offset = query.number(15);
        place.chapter = query.number(16);
        place.chapter_title = query.text(17);
        place.words = query.text(18);
        place.length = query.number(19);
        record.place = std::move(place);
    }
    return record;
}

}  // namespace

struct History::Store {
    Database database;
    Statement started;
    Statement ended;
    Statement one_record;
    Statement record_at;
    // The marks query for each number of ids it has been asked with.
    std::map<std::size_t, Statement> marks_queries;
    // Whether the file has newest_first_index, once looked for.
    std::optional<bool> indexed_newest_first;

    enum class Opening {
        ready,
        read_only,  // read (when `store` is kept) but not written
        not_ours,   // not a history of this program's: to be moved aside
        unusable    // cannot be opened or read now
    };
    struct Opened {
        Opening opening;
        std::unique_ptr<Store> store;
        // Follows "download history <path> ": what is wrong with the file.
        std::string error;
    };
    static Opened open(const std::string& path, std::chrono::milliseconds busy_timeout);
    // The file opened for reading only when it is there and of this program's schema; none
    // otherwise. Its queries are compiled at their first use, and nothing is written through it.
    static std::unique_ptr<Store> open_to_read(const std::string& path,
                                               std::chrono::milliseconds busy_timeout);

    // The queries that read records, and those that write them; false when one does not compile.
    bool prepare_reads();
    bool prepare_writes();
    // Whether the queries that read records are compiled, compiling them when they are not yet.
    bool ready_to_read();
    std::optional<Opened> bring_up_to_date();
    std::optional<Opened> probe(std::chrono::milliseconds busy_timeout);
    Statement* marks_query(std::size_t count);
    // The first row of `query`, bound by the caller, which is then made ready to run again; the
    // error when it cannot be read.
    std::optional<Record> first_record(Statement& query, std::string& error);
};

History::Store::Opened History::Store::open(const std::string& path,
                                            std::chrono::milliseconds busy_timeout) {
    auto store = std::make_unique<Store>();
    std::string open_error;
    store->database = Database::open(path, open_error);
    if (!store->database)
        return {Opening::unusable, nullptr, "cannot be opened or written (" + open_error + ")"};
    const Database& database = store->database;
    const auto unreadable = [&](int code) -> Opened {
        const int primary = code & 0xff;
        if (primary == SQLITE_NOTADB) return {Opening::not_ours, nullptr, "is not a database"};
        if (primary == SQLITE_CORRUPT)
            return {Opening::not_ours, nullptr, "is damaged (" + database.error() + ")"};
        return {Opening::unusable, nullptr, "cannot be read (" + database.error() + ")"};
    };
    if (set_busy_timeout(database, busy_timeout) != SQLITE_OK)
        return unreadable(database.error_code());
    // The first read of the file: a file that is not a database shows here, and one that
    // another program keeps even readers out of fails when the wait runs out.
    int code = SQLITE_OK;
    std::optional<std::string> version_text = database.single_text("PRAGMA user_version", code);
    // A file that takes no writes, or lies in a folder that takes no new file, is read as it
    // is: what follows finds that it cannot be written.
    if (!version_text && Database::refused_as_read_only(code)) {
        std::string read_error;
        Database read = Database::open_to_read(path, read_error);
        if (read && set_busy_timeout(read, busy_timeout) == SQLITE_OK) {
            store->database = std::move(read);
            version_text = database.single_text("PRAGMA user_version", code);
        }
    }
    if (!version_text) return unreadable(code);
    const long long version = std::atoll(version_text->c_str());
    if (version > schema_version) {
        return {Opening::not_ours, nullptr,
                "has schema version " + *version_text + ", newer than this program's " +
                    std::to_string(schema_version)};
    }
    // With a write-ahead log this keeps the file sound and spares each write a flush to the disk
    // on the window's thread; a power cut may lose the last record, never the history.
    if (database.execute("PRAGMA synchronous = NORMAL") != SQLITE_OK)
        return unreadable(database.error_code());

    if (version < schema_version) {
        if (std::optional<Opened> failed = store->bring_up_to_date()) return std::move(*failed);
    }
    const std::optional<std::string> columns = table_columns(database);
    if (!columns) return unreadable(database.error_code());
    if (*columns != columns_made())
        return {Opening::not_ours, nullptr, "holds a table of downloads this program did not make"};
    if (!store->prepare_reads() || !store->prepare_writes())
        return unreadable(database.error_code());
    if (std::optional<Opened> failed = store->probe(busy_timeout)) {
        if (failed->opening == Opening::read_only) failed->store = std::move(store);
        return std::move(*failed);
    }
    // Only now that the file is known to be this program's. Where the file system cannot hold a
    // write-ahead log, or another program keeps the file, the mode stays as it was and writers
    // wait longer.
    database.single_text("PRAGMA journal_mode = WAL", code);
    // Not waited for: while another program writes, the next opening makes it.
    if (set_busy_timeout(database, std::chrono::milliseconds(0)) == SQLITE_OK) {
        database.execute(make_newest_first_index().c_str());
        set_busy_timeout(database, busy_timeout);
    }
    return {Opening::ready, std::move(store), {}};
}

std::unique_ptr<History::Store> History::Store::open_to_read(
    const std::string& path, std::chrono::milliseconds busy_timeout) {
    auto store = std::make_unique<Store>();
    std::string open_error;
    store->database = Database::open_to_read(path, open_error);
    if (!store->database || set_busy_timeout(store->database, busy_timeout) != SQLITE_OK)
        return nullptr;
    int code = SQLITE_OK;
    const std::optional<std::string> version =
        store->database.single_text("PRAGMA user_version", code);
    if (!version || std::atoll(version->c_str()) != schema_version) return nullptr;
    return store;
}

// Takes the schema to this program's, or says why it cannot.
std::optional<History::Store::Opened> History::Store::bring_up_to_date() {
    // Immediate: the version is read again and the schema written under one write lock, so two
    // programs that start at once do not both change it.
    if (database.execute("BEGIN IMMEDIATE") == SQLITE_OK) {
        int code = SQLITE_OK;
        const std::optional<std::string> version =
            database.single_text("PRAGMA user_version", code);
        if (version && migrate(database, std::atoi(version->c_str())) &&
            database.execute("COMMIT") == SQLITE_OK)
            return std::nullopt;
    }
    const int code = database.error_code();
    const std::string error = database.error();
    database.execute("ROLLBACK");
    const std::string to_version = "schema version " + std::to_string(schema_version);
    switch (refusal_of(code)) {
        case Refusal::not_ours:
            return Opened{Opening::not_ours, nullptr,
                          "cannot be brought to " + to_version + " (" + error + ")"};
        case Refusal::for_now:
            return Opened{Opening::unusable, nullptr,
                          "cannot be brought to " + to_version + " now (" + error + ")"};
        case Refusal::read_only:
            break;
    }
    // Its records are of a schema this program does not read: moved aside when it may be, and
    // otherwise not used.
    return Opened{Opening::read_only, nullptr,
                  "cannot be written (" + error + ") to bring it to " + to_version};
}

bool History::Store::prepare_reads() {
    const std::string select = "SELECT " + std::string(record_columns) + " FROM downloads";
    one_record = database.prepare(select + " WHERE site = ?1 AND id = ?2");
    record_at =
        database.prepare(select + " WHERE path = ?1" + std::string(newest_first) + " LIMIT 1");
    return one_record && record_at;
}

bool History::Store::ready_to_read() {
    return (one_record && record_at) || prepare_reads();
}

bool History::Store::prepare_writes() {
    started = database.prepare(R"sql(
INSERT INTO downloads (site, id, title, path, bytes, full_size, state, sha256, validator,
                       first_time, last_time, write_order, listing_time, listing_size, author,
                       note)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10,
        (SELECT coalesce(max(write_order), 0) + 1 FROM downloads), ?11, ?12, ?13, ?14)
ON CONFLICT (site, id) DO UPDATE SET
    title = excluded.title, path = excluded.path, bytes = excluded.bytes,
    full_size = coalesce(excluded.full_size, full_size), state = excluded.state,
    sha256 = excluded.sha256, validator = excluded.validator, note = excluded.note,
    last_time = excluded.last_time, write_order = excluded.write_order,
    listing_time = coalesce(excluded.listing_time, listing_time),
    listing_size = coalesce(excluded.listing_size, listing_size),
    author = coalesce(excluded.author, author))sql");
    ended = database.prepare(R"sql(
INSERT INTO downloads (site, id, title, path, bytes, full_size, state, sha256, validator,
                       first_time, last_time, write_order, listing_time, listing_size, author,
                       note)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10,
        (SELECT coalesce(max(write_order), 0) + 1 FROM downloads), ?11, ?12, ?13, ?14)
ON CONFLICT (site, id) DO UPDATE SET
    path = excluded.path, bytes = excluded.bytes,
    full_size = coalesce(excluded.full_size, full_size), state = excluded.state,
    sha256 = excluded.sha256, validator = excluded.validator, note = excluded.note,
    last_time = excluded.last_time, write_order = excluded.write_order)sql");
    return started && ended;
}

// Columns as this program's may still hold values this program's table would not (another
// program's CHECK), and a file may open but refuse writes: a record of each state, every column
// given, is written in a savepoint that is then undone. It does not wait for another program's
// lock; held, or with the disk full, it tells nothing, and a write that fails later says so.
std::optional<History::Store::Opened> History::Store::probe(
    std::chrono::milliseconds busy_timeout) {
    if (set_busy_timeout(database, std::chrono::milliseconds(0)) != SQLITE_OK) return std::nullopt;
    if (database.execute("SAVEPOINT probe") != SQLITE_OK) {
        set_busy_timeout(database, busy_timeout);
        return std::nullopt;
    }
    // No download has an empty site and id.
    Record written;
    written.full_size = 1;
    written.sha256 = std::string(64, '0');
    written.validator = "\"probe\"";
    written.note = "probe";
    int code = SQLITE_DONE;
    std::string error;
    for (const State state : states) {
        written.state = state;
        for (Statement* statement : {&started, &ended})
            if (code == SQLITE_DONE) code = write(database, *statement, written, 0, error);
    }
    // The savepoint began the transaction: undone whole, nothing reaches the file, not even
    // the count of its changes.
    database.execute("ROLLBACK");
    set_busy_timeout(database, busy_timeout);
    if (code == SQLITE_DONE) return std::nullopt;
    switch (refusal_of(code)) {
        case Refusal::not_ours:
            return Opened{Opening::not_ours, nullptr,
                          "refuses this program's records (" + error + ")"};
        case Refusal::for_now:
            return std::nullopt;
        case Refusal::read_only:
            break;
    }
    return Opened{Opening::read_only, nullptr, "cannot be written (" + error + ")"};
}

Statement* History::Store::marks_query(std::size_t count) {
    auto found = marks_queries.find(count);
    if (found != marks_queries.end()) return &found->second;
    // The text holds one placeholder per id; the ids themselves are bound.
    std::string sql =
        "SELECT id, path, bytes, full_size, state, listing_time, listing_size FROM downloads "
        "WHERE site = ?1 AND state IN ('complete', 'partial') AND id IN (";
    for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    Statement statement = database.prepare(sql);
    if (!statement) return nullptr;
    return &marks_queries.emplace(count, std::move(statement)).first->second;
}

std::optional<Record> History::Store::first_record(Statement& query, std::string& error) {
    std::optional<Record> found;
    const int code = query.step();
    if (code == SQLITE_ROW)
        found = read_record(query);
    else if (code != SQLITE_DONE)
        error = database.error();
    query.reset();
    return found;
}

const char* state_name(State state) {
    switch (state) {
        case State::complete:
            return "complete";
        case State::partial:
            return "partial";
        case State::damaged:
            return "damaged";
        case State::deleted:
            return "deleted";
    }
    return "partial";
}

std::unique_ptr<History> History::open(const std::string& path, Diagnostics diagnostics,
                                       std::chrono::milliseconds busy_timeout) {
    std::unique_ptr<History> history(new History(path, std::move(diagnostics)));
    history->open_store(busy_timeout);
    return history;
}

std::unique_ptr<History> History::open_when_used(const std::string& path, Diagnostics diagnostics,
                                                 std::chrono::milliseconds busy_timeout) {
    std::unique_ptr<History> history(new History(path, std::move(diagnostics)));
    history->pending_open_ = busy_timeout;
    return history;
}

void History::open_now() const {
    const std::lock_guard lock(mutex_);
    store();
}

History::Store* History::store() const {
    if (pending_open_) {
        const std::chrono::milliseconds busy_timeout = *pending_open_;
        pending_open_.reset();
        open_store(busy_timeout);
    }
    return store_.get();
}

History::Store* History::store_to_read() const {
    Store* const store = this->store();
    if (store == nullptr) return nullptr;
    if (!store->ready_to_read()) {
        read_failed(store->database.error());
        return nullptr;
    }
    return store;
}

void History::open_store(std::chrono::milliseconds busy_timeout) const {
    const std::string& path = path_;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

    const std::string named = "download history " + path + " ";
    using Opening = Store::Opening;
    Store::Opened opened = Store::open(path, busy_timeout);
    // Another user's file is left where it is, even where this user may rename it.
    if (opened.opening == Opening::not_ours ||
        (opened.opening == Opening::read_only && owned_by_this_user(path))) {
        // Closed before its files are renamed: a connection acts on the names when it closes.
        opened.store.reset();
        std::string moved_to;
        std::string move_error;
        if (move_aside(path, system_now(), moved_to, move_error)) {
            say(named + opened.error + ": moved to " + moved_to + ", a new history is started");
            opened = Store::open(path, busy_timeout);
        } else {
            opened.error += " and cannot be moved aside (" + move_error + ")";
            if (opened.opening == Opening::read_only) {
                Store::Opened again = Store::open(path, busy_timeout);
                if (again.opening == Opening::read_only) opened.store = std::move(again.store);
            }
        }
    }
    switch (opened.opening) {
        case Opening::ready:
            store_ = std::move(opened.store);
            return;
        case Opening::read_only:
            if (!opened.store) break;
            store_ = std::move(opened.store);
            read_as_it_is(opened.error);
            return;
        case Opening::not_ours:
        case Opening::unusable:
            break;
    }
    said_write_failed_ = true;
    said_read_failed_ = true;
    say(named + opened.error + "; downloads are not recorded");
}

std::unique_ptr<History> History::open_to_read(const std::string& path, Diagnostics diagnostics,
                                               std::chrono::milliseconds busy_timeout) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) {
        std::unique_ptr<History> none(new History(path, std::move(diagnostics)));
        none->said_write_failed_ = true;
        none->file_missing_ = true;
        return none;
    }
    std::unique_ptr<Store> store = Store::open_to_read(path, busy_timeout);
    if (!store) return open(path, std::move(diagnostics), busy_timeout);
    std::unique_ptr<History> history(new History(path, std::move(diagnostics)));
    history->store_ = std::move(store);
    if (const std::optional<std::string> why = why_not_writable(path))
        history->read_as_it_is("cannot be written (" + *why + ")");
    // Nothing is written through it.
    history->said_write_failed_ = true;
    return history;
}

History::History(std::string path, Diagnostics diagnostics)
    : path_(std::move(path)), diagnostics_(std::move(diagnostics)), clock_(system_now) {}

History::~History() = default;

void History::set_clock(std::function<std::int64_t()> clock) {
    const std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

bool History::usable() const {
    const std::lock_guard lock(mutex_);
    return store() != nullptr;
}

void History::say(const std::string& line) const {
    if (diagnostics_) diagnostics_(line);
}

Written History::written(int code, const std::string& error) {
    if (code == SQLITE_DONE) return {};
    // The primary code: an extended one such as SQLITE_BUSY_SNAPSHOT is busy all the same.
    const int primary = code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return {Written::Outcome::busy, error};
    if (!said_write_failed_) {
        said_write_failed_ = true;
        say("download history " + path_ + " could not be written (" + error +
            "); downloads may go unrecorded");
    }
    return {Written::Outcome::failed, error};
}

void History::read_as_it_is(const std::string& error) const {
    said_write_failed_ = true;
    say("download history " + path_ + " " + error +
        "; it is read as it is, and downloads are not recorded");
}

void History::read_failed(const std::string& error) const {
    if (said_read_failed_) return;
    said_read_failed_ = true;
    say("download history " + path_ + " could not be read (" + error + ")");
}

Written History::download_started(const Record& record) {
    const std::lock_guard lock(mutex_);
    Store* const store = this->store();
    if (store == nullptr) return {Written::Outcome::failed, "the history cannot be used"};
    std::string error;
    return written(write(store->database, store->started, record, clock_(), error), error);
}

Written History::download_ended(const Record& record) {
    const std::lock_guard lock(mutex_);
    Store* const store = this->store();
    if (store == nullptr) return {Written::Outcome::failed, "the history cannot be used"};
    std::string error;
    return written(write(store->database, store->ended, record, clock_(), error), error);
}

Written History::set_place(const std::string& site, const std::string& id,
                           const ReadingPlace& place) {
    const std::lock_guard lock(mutex_);
    Store* const store = this->store();
    if (store == nullptr) return {Written::Outcome::failed, "the history cannot be used"};
    Statement update = store->database.prepare(
        "UPDATE downloads SET place_offset = ?3, place_chapter = ?4, place_title = ?5, "
        "place_words = ?6, place_length = ?7 WHERE site = ?1 AND id = ?2");
    if (!update) return written(SQLITE_ERROR, store->database.error());
    update.bind(1, text::to_utf8(site));
    update.bind(2, text::to_utf8(id));
    update.bind(3, place.offset);
    update.bind(4, place.chapter);
    update.bind(5, std::string_view(place.chapter_title));
    update.bind(6, std::string_view(place.words));
    update.bind(7, place.length);
    const int code = update.step();
    return written(code, store->database.error());
}

std::map<std::string, Mark> History::marks(const std::string& site,
                                           const std::vector<std::string>& ids) const {
    const std::lock_guard lock(mutex_);
    std::map<std::string, Mark> marks;
    Store* const store = this->store();
    if (store == nullptr) return marks;
    const std::string utf8_site = text::to_utf8(site);
    for (std::size_t start = 0; start < ids.size(); start += ids_per_query) {
        const std::size_t count = std::min(ids_per_query, ids.size() - start);
        Statement* query = store->marks_query(count);
        if (query == nullptr) {
            read_failed(store->database.error());
            return {};
        }
        query->bind(1, utf8_site);
        // The ids as the caller gave them, by their UTF-8 form that the rows hold.
        std::map<std::string, std::string> given;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& id = ids[start + i];
            const std::string utf8_id = text::to_utf8(id);
            query->bind(static_cast<int>(i) + 2, utf8_id);
            given.emplace(utf8_id, id);
        }
        int code = SQLITE_ROW;
        while ((code = query->step()) == SQLITE_ROW) {
            const std::string path = query->text(1);
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            const std::int64_t on_disk = status.st_size;
            Mark mark{state_of(query->text(4)), text::to_gbk(path), std::nullopt, {}, {}};
            if (mark.state == State::complete) {
                if (on_disk != query->number(2)) continue;
                mark.listing_time = text::to_gbk(query->text(5));
                mark.listing_size = text::to_gbk(query->text(6));
            } else if (!query->is_null(3)) {
                mark.percent = text::percent_of(on_disk, query->number(3));
            }
            const auto id = given.find(query->text(0));
            if (id != given.end()) marks[id->second] = std::move(mark);
        }
        const std::string error = code == SQLITE_DONE ? std::string() : store->database.error();
        query->reset();
        if (code != SQLITE_DONE) {
            read_failed(error);
            return {};
        }
    }
    return marks;
}

namespace {

// The parameters of a view's query: the site of the novels shown, the filter, where the page
// starts (the key, the write order and the row of the last row read), the page's size, the
// labels of the states in `states`' order and updated_label, and each novel shown (id, author,
// whether it is updated).
constexpr int site_parameter = 1;
constexpr int filter_parameter = 2;
constexpr int after_parameter = 3;
constexpr int limit_parameter = 6;
constexpr int first_label_parameter = 7;
constexpr int updated_parameter = first_label_parameter + static_cast<int>(std::size(states));
constexpr int first_shown_parameter = updated_parameter + 1;

std::string parameter(int number) {
    return "?" + std::to_string(number);
}

// The author as the library shows it, over `downloads` and, with novels shown, `shown`.
std::string author_shown(const RecordView& view) {
    return view.shown.empty() ? "coalesce(downloads.author, '')"
                              : "coalesce(nullif(shown.author, ''), downloads.author, '')";
}

// The SQL of `view`'s key, as the library shows its column.
std::string view_key(const RecordView& view) {
    switch (view.key) {
        case RecordKey::title:
            return "downloads.title";
        case RecordKey::author:
            return author_shown(view);
        case RecordKey::bytes:
            return "downloads.bytes";
        case RecordKey::state: {
            std::string labels = "CASE downloads.state";
            for (std::size_t i = 0; i < std::size(states); ++i) {
                labels += " WHEN '" + std::string(state_name(states[i])) + "' THEN " +
                          parameter(first_label_parameter + static_cast<int>(i));
            }
            labels += " END";
            if (view.shown.empty()) return labels;
            return "CASE WHEN shown.updated THEN " + parameter(updated_parameter) + " ELSE " +
                   labels + " END";
        }
        case RecordKey::path:
            return "downloads.path";
        case RecordKey::last_time:
            return "downloads.last_time";
    }
    return "downloads.last_time";
}

bool numeric(RecordKey key) {
    return key == RecordKey::bytes || key == RecordKey::last_time;
}

// The query of a page of `view`, from its first row or after a row. The key, the write order and
// the row follow the record's columns.
std::string view_query(const RecordView& view, bool after) {
    std::string sql;
    if (!view.shown.empty()) {
        sql += "WITH shown(id, author, updated) AS (VALUES ";
        for (std::size_t i = 0; i < view.shown.size(); ++i) {
            const int first = first_shown_parameter + static_cast<int>(i) * 3;
            sql += std::string(i == 0 ? "(" : ", (") + parameter(first) + ", " +
                   parameter(first + 1) + ", " + parameter(first + 2) + ")";
        }
        sql += ") ";
    }
    const std::string key = view_key(view);
    sql += "SELECT " + std::string(record_columns) + ", " + key +
           ", downloads.write_order, downloads.rowid FROM downloads";
    if (!view.shown.empty()) {
        sql += " LEFT JOIN shown ON downloads.site = " + parameter(site_parameter) +
               " AND shown.id = downloads.id";
    }
    std::vector<std::string> conditions;
    if (!view.filter.empty()) {
        const std::string filter = "lower(" + parameter(filter_parameter) + ")";
        conditions.push_back("(instr(lower(downloads.title), " + filter + ") > 0 OR instr(lower(" +
                             author_shown(view) + "), " + filter + ") > 0)");
    }
    if (after) {
        conditions.push_back("(" + key + ", downloads.write_order, downloads.rowid) " +
                             (view.descending ? "< (" : "> (") + parameter(after_parameter) + ", " +
                             parameter(after_parameter + 1) + ", " +
                             parameter(after_parameter + 2) + ")");
    }
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    const char* direction = view.descending ? " DESC" : "";
    sql += " ORDER BY " + key + direction + ", downloads.write_order" + direction +
           ", downloads.rowid" + direction + " LIMIT " + parameter(limit_parameter);
    return sql;
}

}  // namespace

bool History::each_record_in(
    const RecordView& view, const std::optional<ViewPosition>& after, std::size_t limit,
    const std::function<bool(const Record&, const ViewPosition&)>& visit) const {
    const std::lock_guard lock(mutex_);
    if (file_missing_) return true;
    Store* const store = store_to_read();
    if (store == nullptr) return false;
    Statement query = store->database.prepare(view_query(view, after.has_value()));
    if (!query) {
        read_failed(store->database.error());
        return false;
    }
    query.bind(site_parameter, text::to_utf8(view.site));
    query.bind(filter_parameter, text::to_utf8(view.filter));
    if (after) {
        if (numeric(view.key))
            query.bind(after_parameter, after->number);
        else
            query.bind(after_parameter, after->text);
        query.bind(after_parameter + 1, after->write_order);
        query.bind(after_parameter + 2, after->row);
    }
    query.bind(limit_parameter,
               static_cast<std::int64_t>(std::min<std::size_t>(
                   limit, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))));
    for (std::size_t i = 0; i < std::size(states); ++i)
        query.bind(first_label_parameter + static_cast<int>(i), state_label(states[i]));
    query.bind(updated_parameter, updated_label);
    int next = first_shown_parameter;
    for (const ShownNovel& novel : view.shown) {
        // A complete download whose novel the listing shows with another time or size now.
        std::optional<Record> recorded = record(view.site, novel.id);
        const bool updated =
            recorded && recorded->state == State::complete &&
            listing_changed(recorded->listing_time, recorded->listing_size, novel.time, novel.size);
        query.bind(next++, text::to_utf8(novel.id));
        query.bind(next++, text::to_utf8(novel.author));
        query.bind(next++, static_cast<std::int64_t>(updated ? 1 : 0));
    }
    int code = SQLITE_ROW;
    while ((code = query.step()) == SQLITE_ROW) {
        ViewPosition position;
        if (numeric(view.key))
            position.number = query.number(record_column_count);
        else
            position.text = query.text(record_column_count);
        position.write_order = query.number(record_column_count + 1);
        position.row = query.number(record_column_count + 2);
        if (!visit(read_record(query), position)) return true;
    }
    if (code != SQLITE_DONE) {
        read_failed(store->database.error());
        return false;
    }
    return true;
}

bool History::each_record(const std::function<bool(const Record&)>& visit) const {
    const std::lock_guard lock(mutex_);
    const RecordView newest_first_view;
    const auto whole = [&](const Record& record, const ViewPosition&) { return visit(record); };
    Store* const store = file_missing_ ? nullptr : store_to_read();
    if (store != nullptr && !store->indexed_newest_first) {
        Statement index = store->database.prepare(
            "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
        if (index) {
            index.bind(1, newest_first_index);
            store->indexed_newest_first = index.step() == SQLITE_ROW;
        }
    }
    // Without the index (a file this program has only read since an earlier version wrote it),
    // each page would sort the whole table again: one query sorts it once, in SQLite's bounded
    // memory, and a write of `visit` may then fail while another program writes too.
    if (store != nullptr && !store->indexed_newest_first.value_or(false))
        return each_record_in(newest_first_view, std::nullopt,
                              std::numeric_limits<std::size_t>::max(), whole);
    std::optional<ViewPosition> after;
    std::vector<Record> page;
    for (;;) {
        page.clear();
        // The page is read whole and its query ended before `visit` sees a record, so that
        // `visit` may write: a write on a connection whose query still reads from before another
        // program's write fails, however long it waits. Nor does a long walk hold one snapshot
        // of the file, which would keep the write-ahead log from being folded back.
        const bool read = each_record_in(newest_first_view, after, records_per_page,
                                         [&](const Record& record, const ViewPosition& at) {
                                             page.push_back(record);
                                             after = at;
                                             return true;
                                         });
        if (!read) return false;
        for (const Record& record : page)
            if (!visit(record)) return true;
        if (page.size() < records_per_page) return true;
    }
}

std::optional<std::vector<Record>> History::records() const {
    std::vector<Record> records;
    if (!each_record([&](const Record& record) {
            records.push_back(record);
            return true;
        }))
        return std::nullopt;
    return records;
}

std::optional<Record> History::record(const std::string& site, const std::string& id) const {
    const std::lock_guard lock(mutex_);
    Store* const store = store_to_read();
    if (store == nullptr) return std::nullopt;
    store->one_record.bind(1, text::to_utf8(site));
    store->one_record.bind(2, text::to_utf8(id));
    std::string error;
    std::optional<Record> found = store->first_record(store->one_record, error);
    if (!error.empty()) read_failed(error);
    return found;
}

std::optional<Record> History::record_at(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    Store* const store = store_to_read();
    if (store == nullptr) return std::nullopt;
    store->record_at.bind(1, text::to_utf8(path));
    std::string error;
    std::optional<Record> found = store->first_record(store->record_at, error);
    if (!error.empty()) read_failed(error);
    return found;
}

std::optional<std::string> History::setting(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    Store* const store = this->store();
    if (store == nullptr) return std::nullopt;
    int code = 0;
    std::optional<std::string> value = read_setting(store->database, name, code);
    if (code != SQLITE_OK && code != SQLITE_DONE) read_failed(store->database.error());
    return value;
}

Written History::set_setting(std::string_view name, std::string_view value) {
    const std::lock_guard lock(mutex_);
    Store* const store = this->store();
    if (store == nullptr) return {Written::Outcome::failed, "the history cannot be used"};
    const int code = write_setting(store->database, name, value);
    return written(code, code == SQLITE_DONE ? std::string() : store->database.error());
}

}  // namespace lorevane::history
