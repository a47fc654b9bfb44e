#include "history/history.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "history/sqlite_database.h"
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
};
constexpr int schema_version = static_cast<int>(std::size(schema_steps));

// How long a write waits for the other front end's write to end.
constexpr int busy_milliseconds = 5000;

// Ids per marks query: far below SQLite's bound on parameters, and more than a page holds.
constexpr std::size_t ids_per_query = 500;

constexpr State states[] = {State::complete, State::partial, State::damaged};

State state_of(std::string_view name) {
    for (const State state : states)
        if (name == state_name(state)) return state;
    return State::partial;
}

// The columns a Record is read from, in the order read_record takes them.
constexpr std::string_view record_columns =
    "site, id, title, path, bytes, full_size, state, first_time, last_time, sha256, validator";
constexpr std::string_view newest_first = " ORDER BY last_time DESC, write_order DESC";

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

std::string system_error_text(int error) {
    return std::generic_category().message(error);
}

bool file_exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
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

}  // namespace

struct History::Store {
    Database database;
    Statement started;
    Statement ended;
    Statement all_records;
    Statement one_record;
    Statement record_at;
    // The marks query for each number of ids it has been asked with.
    std::map<std::size_t, Statement> marks_queries;

    enum class Opening { ready, broken, unusable };
    static Opening open(const std::string& path, std::unique_ptr<Store>& store, std::string& error);
    Statement* marks_query(std::size_t count);
};

History::Store::Opening History::Store::open(const std::string& path, std::unique_ptr<Store>& store,
                                             std::string& error) {
    auto opened = std::make_unique<Store>();
    std::string open_error;
    opened->database = Database::open(path, open_error);
    if (!opened->database) {
        error = "cannot be opened or written (" + open_error + ")";
        return Opening::unusable;
    }
    const Database& database = opened->database;
    // `error` follows "download history <path> ": why the file is put aside, or why it cannot
    // be used.
    const auto failure = [&](int code) {
        const int primary = code & 0xff;
        if (primary == SQLITE_NOTADB) {
            error = "is not a database";
            return Opening::broken;
        }
        if (primary == SQLITE_CORRUPT) {
            error = "is damaged (" + database.error() + ")";
            return Opening::broken;
        }
        error = "cannot be opened or written (" + database.error() + ")";
        return Opening::unusable;
    };
    if (database.execute(("PRAGMA busy_timeout = " + std::to_string(busy_milliseconds)).c_str()) !=
        SQLITE_OK)
        return failure(database.error_code());
    // The first read of the file: a file that is not a database shows here. Where the file
    // system cannot hold a write-ahead log the mode stays as it was, and writers wait longer.
    int code = SQLITE_OK;
    if (!database.single_text("PRAGMA journal_mode = WAL", code)) return failure(code);
    // With a write-ahead log this keeps the file sound and spares each write a flush to the disk
    // on the window's thread; a power cut may lose the last record, never the history.
    if (database.execute("PRAGMA synchronous = NORMAL") != SQLITE_OK)
        return failure(database.error_code());

    // Immediate: the schema is read and written under one write lock, so two programs that
    // start at once do not both create it.
    if (database.execute("BEGIN IMMEDIATE") != SQLITE_OK) return failure(database.error_code());
    const std::optional<std::string> version_text =
        database.single_text("PRAGMA user_version", code);
    if (!version_text) {
        database.execute("ROLLBACK");
        return failure(code);
    }
    const long long version = std::atoll(version_text->c_str());
    if (version > schema_version) {
        database.execute("ROLLBACK");
        error = "has schema version " + *version_text + ", newer than this program's " +
                std::to_string(schema_version);
        return Opening::broken;
    }
    if (!migrate(database, static_cast<int>(version))) {
        const Opening outcome = failure(database.error_code());
        database.execute("ROLLBACK");
        return outcome;
    }
    if (database.execute("COMMIT") != SQLITE_OK) {
        const Opening outcome = failure(database.error_code());
        database.execute("ROLLBACK");
        return outcome;
    }

    opened->started = database.prepare(R"sql(
INSERT INTO downloads (site, id, title, path, bytes, full_size, state, sha256, validator,
                       first_time, last_time, write_order)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10,
        (SELECT coalesce(max(write_order), 0) + 1 FROM downloads))
ON CONFLICT (site, id) DO UPDATE SET
    title = excluded.title, path = excluded.path, bytes = excluded.bytes,
    full_size = coalesce(excluded.full_size, full_size), state = excluded.state,
    sha256 = excluded.sha256, validator = excluded.validator, last_time = excluded.last_time,
    write_order = excluded.write_order)sql");
    opened->ended = database.prepare(R"sql(
INSERT INTO downloads (site, id, title, path, bytes, full_size, state, sha256, validator,
                       first_time, last_time, write_order)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10,
        (SELECT coalesce(max(write_order), 0) + 1 FROM downloads))
ON CONFLICT (site, id) DO UPDATE SET
    path = excluded.path, bytes = excluded.bytes,
    full_size = coalesce(excluded.full_size, full_size), state = excluded.state,
    sha256 = excluded.sha256, validator = excluded.validator, last_time = excluded.last_time,
    write_order = excluded.write_order)sql");
    const std::string select = "SELECT " + std::string(record_columns) + " FROM downloads";
    opened->all_records = database.prepare(select + std::string(newest_first));
    opened->one_record = database.prepare(select + " WHERE site = ?1 AND id = ?2");
    opened->record_at =
        database.prepare(select + " WHERE path = ?1" + std::string(newest_first) + " LIMIT 1");
    if (!opened->started || !opened->ended || !opened->all_records || !opened->one_record ||
        !opened->record_at) {
        error = "cannot be opened or written (" + database.error() + ")";
        return Opening::unusable;
    }
    store = std::move(opened);
    return Opening::ready;
}

Statement* History::Store::marks_query(std::size_t count) {
    auto found = marks_queries.find(count);
    if (found != marks_queries.end()) return &found->second;
    // The text holds one placeholder per id; the ids themselves are bound.
    std::string sql =
        "SELECT id, path, bytes, full_size, state FROM downloads "
        "WHERE site = ?1 AND state <> 'damaged' AND id IN (";
    for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    Statement statement = database.prepare(sql);
    if (!statement) return nullptr;
    return &marks_queries.emplace(count, std::move(statement)).first->second;
}

const char* state_name(State state) {
    switch (state) {
        case State::complete:
            return "complete";
        case State::partial:
            return "partial";
        case State::damaged:
            return "damaged";
    }
    return "partial";
}

std::string History::default_path() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::string folder;
    // A relative XDG_DATA_HOME is not a place: it would follow the current folder, so the
    // history would move from one run to the next. It is ignored, as other desktop programs do.
    if (data_home != nullptr && data_home[0] == '/') {
        folder = data_home;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return folder + "/lorevane/history.sqlite3";
}

std::unique_ptr<History> History::open(const std::string& path, std::ostream& diagnostics) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

    std::unique_ptr<Store> store;
    std::string error;
    Store::Opening opening = Store::open(path, store, error);
    if (opening == Store::Opening::broken) {
        std::string moved_to;
        std::string move_error;
        if (!move_aside(path, system_now(), moved_to, move_error)) {
            diagnostics << "download history " << path << " " << error
                        << " and cannot be moved aside (" << move_error
                        << "); downloads are not recorded\n";
            return std::unique_ptr<History>(new History(nullptr));
        }
        diagnostics << "download history " << path << " " << error << ": moved to " << moved_to
                    << ", a new history is started\n";
        opening = Store::open(path, store, error);
    }
    if (opening != Store::Opening::ready) {
        store.reset();
        diagnostics << "download history " << path << " " << error
                    << "; downloads are not recorded\n";
    }
    return std::unique_ptr<History>(new History(std::move(store)));
}

History::History(std::unique_ptr<Store> store) : store_(std::move(store)), clock_(system_now) {}

History::~History() = default;

void History::set_clock(std::function<std::int64_t()> clock) {
    clock_ = std::move(clock);
}

bool History::usable() const {
    return store_ != nullptr;
}

namespace {

void bind_text_or_null(Statement& statement, int index, const std::string& text) {
    if (text.empty())
        statement.bind_null(index);
    else
        statement.bind(index, text);
}

// A failed write leaves the history as it was: the download goes on without it.
void write(Statement& statement, const Record& record, std::int64_t now) {
    statement.bind(1, text::to_utf8(record.site));
    statement.bind(2, text::to_utf8(record.id));
    statement.bind(3, text::to_utf8(record.title));
    statement.bind(4, text::to_utf8(record.path));
    statement.bind(5, record.bytes);
    statement.bind(6, record.full_size);
    statement.bind(7, std::string_view(state_name(record.state)));
    bind_text_or_null(statement, 8, record.sha256);
    bind_text_or_null(statement, 9, record.validator);
    statement.bind(10, now);
    statement.step();
    statement.reset();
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
    return record;
}

// The first row of `query`, bound by the caller, which is then made ready to run again.
std::optional<Record> first_record(Statement& query) {
    std::optional<Record> found;
    if (query.step() == SQLITE_ROW) found = read_record(query);
    query.reset();
    return found;
}

}  // namespace

void History::download_started(const Record& record) {
    if (store_) write(store_->started, record, clock_());
}

void History::download_ended(const Record& record) {
    if (store_) write(store_->ended, record, clock_());
}

std::map<std::string, Mark> History::marks(const std::string& site,
                                           const std::vector<std::string>& ids) const {
    std::map<std::string, Mark> marks;
    if (!store_) return marks;
    const std::string utf8_site = text::to_utf8(site);
    for (std::size_t start = 0; start < ids.size(); start += ids_per_query) {
        const std::size_t count = std::min(ids_per_query, ids.size() - start);
        Statement* query = store_->marks_query(count);
        if (query == nullptr) return marks;
        query->bind(1, utf8_site);
        // The ids as the caller gave them, by their UTF-8 form that the rows hold.
        std::map<std::string, std::string> given;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& id = ids[start + i];
            const std::string utf8_id = text::to_utf8(id);
            query->bind(static_cast<int>(i) + 2, utf8_id);
            given.emplace(utf8_id, id);
        }
        while (query->step() == SQLITE_ROW) {
            const std::string path = query->text(1);
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            const std::int64_t on_disk = status.st_size;
            Mark mark{state_of(query->text(4)), text::to_gbk(path), std::nullopt};
            if (mark.state == State::complete) {
                if (on_disk != query->number(2)) continue;
            } else if (!query->is_null(3) && query->number(3) > 0) {
                mark.percent = static_cast<int>(
                    std::clamp<std::int64_t>(on_disk * 100 / query->number(3), 0, 100));
            }
            const auto id = given.find(query->text(0));
            if (id != given.end()) marks[id->second] = std::move(mark);
        }
        query->reset();
    }
    return marks;
}

std::vector<Record> History::records() const {
    std::vector<Record> records;
    if (!store_) return records;
    Statement& query = store_->all_records;
    while (query.step() == SQLITE_ROW) records.push_back(read_record(query));
    query.reset();
    return records;
}

std::optional<Record> History::record(const std::string& site, const std::string& id) const {
    if (!store_) return std::nullopt;
    store_->one_record.bind(1, text::to_utf8(site));
    store_->one_record.bind(2, text::to_utf8(id));
    return first_record(store_->one_record);
}

std::optional<Record> History::record_at(const std::string& path) const {
    if (!store_) return std::nullopt;
    store_->record_at.bind(1, text::to_utf8(path));
    return first_record(store_->record_at);
}

}  // namespace lorevane::history
