/*
 * Wraps SQLite connection and statement handles so that each handle is closed or finalized by
 * exactly one owner. A move hands the handle over and leaves the source null. `open_to_read` first
 * tries a plain read-only connection. It falls back to an immutable URI only when the first read
 * is refused because the file or its folder takes no writes. `read_setting` and `write_setting`
 * prepare a fresh statement on each call.
 */
#include "history/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

namespace lorevane::history {

Statement::~Statement() {
    // `sqlite3_finalize` treats a null handle as a no-op, so an empty or moved-from Statement
    // needs no check here.
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

// The self check keeps the object from finalizing the very handle it would then keep.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns, so the viewed text may end
    // right after the call. The explicit length means the text needs no terminating zero.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
}

void Statement::bind(int index, std::optional<std::int64_t> number) {
    if (number)
        sqlite3_bind_int64(statement_, index, *number);
    else
        bind_null(index);
}

void Statement::bind_null(int index) {
    sqlite3_bind_null(statement_, index);
}

// Empty text and a missing value are stored alike, as NULL.
void Statement::bind_text_or_null(int index, std::string_view text) {
    if (text.empty())
        bind_null(index);
    else
        bind(index, text);
}

int Statement::step() {
    return sqlite3_step(statement_);
}

void Statement::reset() {
    // `sqlite3_reset` alone keeps the earlier bindings, so `sqlite3_clear_bindings` also sets
    // every parameter back to NULL.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string Statement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    // A NULL column reads as empty text, the same as stored empty text. Use `is_null` to tell the
    // two apart.
    if (value == nullptr) return {};
    // The length is taken from `sqlite3_column_bytes` after the text is fetched, so zero bytes
    // inside the value are kept.
    return {reinterpret_cast<const char*>(value),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::int64_t Statement::number(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Database::~Database() {
    sqlite3_close_v2(connection_);
}

Database::Database(Database&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(connection_);
        connection_ = std::exchange(other.connection_, nullptr);
    }
    return *this;
}

namespace {

// `path` as a URI that opens it as immutable. '%', '?' and '#' would be read as an escape, the
// query and the fragment; an absolute path follows an empty authority, so that one that begins
// with "//" is not read as one.
std::string immutable_uri(const std::string& path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        switch (c) {
            case '%':
                uri += "%25";
                break;
            case '?':
                uri += "%3f";
                break;
            case '#':
                uri += "%23";
                break;
            default:
                uri += c;
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

// The handle is wrapped before the code is checked, because SQLite can return a connection even
// when opening fails; the empty return then closes it. The message comes from that connection when
// there is one, otherwise from the code alone.
Database Database::open_with(const std::string& path, int flags, std::string& error) {
    sqlite3* connection = nullptr;
    // The extended result codes this asks for are masked back to primary codes by
    // `refused_as_read_only`.
    const int code = sqlite3_open_v2(path.c_str(), &connection,
                                     flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    Database database(connection);
    if (code != SQLITE_OK) {
        error = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
        return {};
    }
    return database;
}

Database Database::open(const std::string& path, std::string& error) {
    return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
}

Database Database::open_to_read(const std::string& path, std::string& error) {
    Database database = open_with(path, SQLITE_OPEN_READONLY, error);
    if (!database) return database;
    // The first read is where SQLite finds the log's index, or fails to make it.
    int code = SQLITE_OK;
    // The first connection is kept when the read succeeds, and also when it fails for any other
    // reason, such as a lock or a damaged file.
    if (database.single_text("PRAGMA user_version", code) || !refused_as_read_only(code))
        return database;
    std::string immutable_error;
    Database immutable =
        open_with(immutable_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, immutable_error);
    // When the immutable connection fails too, the first connection is returned and its reads fail
    // as before; `error` is left untouched in this case.
    if (!immutable || !immutable.single_text("PRAGMA user_version", code)) return database;
    return immutable;
}

bool Database::refused_as_read_only(int code) {
    // An extended code keeps its primary code in the low 8 bits, so (SQLITE_READONLY | (n << 8)) &
    // 0xff gives SQLITE_READONLY.
    const int primary = code & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

Statement Database::prepare(std::string_view sql) const {
    sqlite3_stmt* statement = nullptr;
    // When compiling fails, `statement` stays null and the result is an empty Statement. The tail
    // is ignored, so only the first statement of `sql` is compiled.
    sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()),
                       SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return Statement(statement);
}

int Database::execute(const char* sql) const {
    return sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
}

// `code` is the extended error when compiling fails, the step's code when no row comes
// (SQLITE_DONE for an empty result), and SQLITE_OK when a value was read.
std::optional<std::string> Database::single_text(const char* sql, int& code) const {
    Statement statement = prepare(sql);
    if (!statement) {
        code = sqlite3_extended_errcode(connection_);
        return std::nullopt;
    }
    code = statement.step();
    if (code != SQLITE_ROW) return std::nullopt;
    code = SQLITE_OK;
    return statement.text(0);
}

std::string Database::error() const {
    return connection_ != nullptr ? sqlite3_errmsg(connection_) : "no connection";
}

int Database::error_code() const {
    return sqlite3_extended_errcode(connection_);
}

std::optional<std::string> read_setting(const Database& database, std::string_view name,
                                        int& code) {
    // When the query cannot be compiled, for example because there is no settings table, `code`
    // reports that error.
    Statement query = database.prepare("SELECT value FROM settings WHERE name = ?1");
    if (!query) {
        code = database.error_code();
        return std::nullopt;
    }
    query.bind(1, name);
    code = query.step();
    if (code != SQLITE_ROW) return std::nullopt;
    code = SQLITE_OK;
    return query.text(0);
}

int write_setting(const Database& database, std::string_view name, std::string_view value) {
    Statement upsert = database.prepare(
        "INSERT INTO settings (name, value) VALUES (?1, ?2) "
        "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    if (!upsert) return database.error_code();
    upsert.bind(1, name);
    upsert.bind(2, value);
    return upsert.step();
}

}  // namespace lorevane::history
