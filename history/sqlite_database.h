#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Owners of SQLite's connection and statement handles, finalized and closed on every way out.
// Every value goes into a statement as a bound parameter; the SQL texts are the program's own.
namespace lorevane::history {

class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters are numbered from 1; text is bound as UTF-8 and copied.
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t number);
    void bind(int index, std::optional<std::int64_t> number);  // none: NULL
    void bind_null(int index);
    // Text as `bind` takes it; NULL for empty text.
    void bind_text_or_null(int index, std::string_view text);

    // SQLite's result code: SQLITE_ROW while rows come, SQLITE_DONE at the end.
    int step();
    // Ready to run again, with its bindings cleared.
    void reset();

    // Columns are numbered from 0.
    std::string text(int column) const;
    std::int64_t number(int column) const;
    bool is_null(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
};

class Database {
  public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens or creates the file for reading and writing. On failure the result holds no
    // connection and `error` says why.
    static Database open(const std::string& path, std::string& error);
    // Opens an existing file for reading only; creates nothing. A file in write-ahead-log mode
    // whose folder takes no new file cannot be read so (SQLite keeps the log's index beside it):
    // it is then read as an immutable file, without locks and without its log. No program can
    // be writing it through the log then, but records committed to a log that a program left
    // behind when it ended without closing the file are not seen.
    static Database open_to_read(const std::string& path, std::string& error);

    // Whether a read that failed with `code` failed because the file, or its folder, takes no
    // writes (rather than for another program's lock or a damaged file): open_to_read may read it.
    static bool refused_as_read_only(int code);

    explicit operator bool() const { return connection_ != nullptr; }

    // A statement of the program's own SQL; empty (and `error()` set) when it does not compile.
    Statement prepare(std::string_view sql) const;
    // Runs SQL that takes no parameters and returns no rows; SQLite's result code.
    int execute(const char* sql) const;
    // The first column of the first row of `sql` (a pragma), or none.
    std::optional<std::string> single_text(const char* sql, int& code) const;

    std::string error() const;
    // SQLite's extended result code of the last failure.
    int error_code() const;

  private:
    explicit Database(sqlite3* connection) : connection_(connection) {}
    static Database open_with(const std::string& path, int flags, std::string& error);
    sqlite3* connection_ = nullptr;
};

// The settings table that the history's file keeps beside the records: one text value by name.
// The value of `name`; none when it is not set or cannot be read, `code` saying which (SQLite's
// result code: SQLITE_DONE when it is not set, SQLITE_OK when it was read).
std::optional<std::string> read_setting(const Database& database, std::string_view name, int& code);
// Sets `name` to `value`; SQLite's result code, SQLITE_DONE when it was written.
int write_setting(const Database& database, std::string_view name, std::string_view value);

}  // namespace lorevane::history
