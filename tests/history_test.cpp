#include "history/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "history/download_queue.h"
#include "history/record_status.h"
#include "history/sqlite_database.h"
#include "settings/user_folders.h"
#include "support/as_nobody.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// The download history on temporary folders: opening whatever lies at its path, writing and
// reading records, the list's marks, and two processes writing at once.
namespace lorevane::history {
namespace {

using testing::AsNobody;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using text::gbk;

constexpr const char* site = "http://127.0.0.1:8790";

long line_count(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// What the history says goes to `out`, a line at a time.
Diagnostics to(std::ostringstream& out) {
    return [&out](const std::string& line) { out << line << '\n'; };
}

// The records, none when they cannot be read.
std::vector<Record> records_of(const History& history) {
    return history.records().value_or(std::vector<Record>());
}

// The files beside the history whose names begin with its name and ".broken-", without the
// journal files moved with them.
std::vector<std::string> moved_aside(const std::string& path) {
    std::vector<std::string> found;
    const std::filesystem::path history(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(history.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        const bool journal =
            name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (name.starts_with(history.filename().string() + ".broken-") && !journal)
            found.push_back(name);
    }
    return found;
}

Record record(std::string id, std::string path, std::int64_t bytes,
              std::optional<std::int64_t> full_size, State state) {
    Record record;
    record.site = site;
    record.id = std::move(id);
    record.title = gbk("测试小说") + record.id;
    record.path = std::move(path);
    record.bytes = bytes;
    record.full_size = full_size;
    record.state = state;
    return record;
}

// What lies at the history's path before it is opened, and what opening it must do.
struct OpenCase {
    const char* name;
    std::function<void(const TempFolder&, const std::string& path)> prepare;
    bool usable;
    long messages;
    bool moves_aside;
};

void set_user_version(const std::string& path, int version) {
    std::string error;
    const Database database = Database::open(path, error);
    ASSERT_TRUE(database) << error;
    ASSERT_EQ(database.execute(("PRAGMA user_version = " + std::to_string(version)).c_str()), 0);
}

// A history file of schema `version` as that version wrote it, or as another program would:
// `table` and `rows`.
void write_history_file(const std::string& path, int version, const char* table,
                        const char* rows = "") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    const Database database = Database::open(path, error);
    ASSERT_TRUE(database) << error;
    ASSERT_EQ(database.execute(table), 0) << database.error();
    ASSERT_EQ(database.execute(rows), 0) << database.error();
    set_user_version(path, version);
}

constexpr const char* version_1_table = R"sql(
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
    write_order INTEGER NOT NULL,
    PRIMARY KEY (site, id)
);
CREATE INDEX downloads_by_write_order ON downloads (write_order);
)sql";

const OpenCase open_cases[] = {
    {"nothing there: the folders are made", [](const TempFolder&, const std::string&) {}, true, 0,
     false},
    {"a history of this version",
     [](const TempFolder&, const std::string& path) {
         History::open(path, {})->download_started(record("7", "/x", 0, {}, State::partial));
     },
     true, 0, false},
    {"a text file",
     [](const TempFolder&, const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         write_file(path, std::string(3000, 'x') + "\nnot a database\n");
     },
     true, 1, true},
    {"a file of a few bytes",
     [](const TempFolder&, const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         write_file(path, "PK\x03\x04");
     },
     true, 1, true},
    {"a newer schema",
     [](const TempFolder&, const std::string& path) {
         History::open(path, {})->download_started(record("7", "/x", 0, {}, State::partial));
         set_user_version(path, 99);
     },
     true, 1, true},
    // The table is made anew as this version's: a partial download is recorded.
    {"a version-1 history whose check refuses partial downloads",
     [](const TempFolder&, const std::string& path) {
         write_history_file(path, 1, R"sql(
CREATE TABLE downloads (site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
    path TEXT NOT NULL, bytes INTEGER NOT NULL, full_size INTEGER,
    state TEXT NOT NULL CHECK (state = 'complete'), first_time INTEGER NOT NULL,
    last_time INTEGER NOT NULL, write_order INTEGER NOT NULL, PRIMARY KEY (site, id));
)sql");
     },
     true, 0, false},
    // The table cannot be brought to this version.
    {"a version-1 history without the full size",
     [](const TempFolder&, const std::string& path) {
         write_history_file(path, 1, R"sql(
CREATE TABLE downloads (site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
    path TEXT NOT NULL, bytes INTEGER NOT NULL, state TEXT NOT NULL,
    first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, write_order INTEGER NOT NULL,
    PRIMARY KEY (site, id));
)sql");
     },
     true, 1, true},
    // Files of this version's number that another program made: a column missing, a check that
    // refuses damaged archives.
    {"a history of this version without the validator",
     [](const TempFolder&, const std::string& path) {
         write_history_file(path, 3, R"sql(
CREATE TABLE downloads (site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
    path TEXT NOT NULL, bytes INTEGER NOT NULL, full_size INTEGER, state TEXT NOT NULL,
    first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, write_order INTEGER NOT NULL,
    sha256 TEXT, listing_time TEXT, listing_size TEXT, PRIMARY KEY (site, id));
)sql");
     },
     true, 1, true},
    {"a history of this version whose check refuses damaged archives",
     [](const TempFolder&, const std::string& path) {
         write_history_file(path, 3, R"sql(
CREATE TABLE downloads (site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
    path TEXT NOT NULL, bytes INTEGER NOT NULL, full_size INTEGER,
    state TEXT NOT NULL CHECK (state IN ('complete', 'partial')),
    first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, write_order INTEGER NOT NULL,
    sha256 TEXT, validator TEXT, listing_time TEXT, listing_size TEXT, PRIMARY KEY (site, id));
)sql");
     },
     true, 1, true},
    // The table is made anew as this version's: a deleted file is recorded.
    {"a version-2 history whose check refuses deleted files",
     [](const TempFolder&, const std::string& path) {
         write_history_file(path, 2, R"sql(
CREATE TABLE downloads (site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
    path TEXT NOT NULL, bytes INTEGER NOT NULL, full_size INTEGER,
    state TEXT NOT NULL CHECK (state IN ('complete', 'partial', 'damaged')),
    first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, write_order INTEGER NOT NULL,
    sha256 TEXT, validator TEXT, PRIMARY KEY (site, id));
)sql");
     },
     true, 0, false},
    {"a folder in the history's place",
     [](const TempFolder&, const std::string& path) { std::filesystem::create_directories(path); },
     false, 1, false},
    {"a file in the folder's place",
     [](const TempFolder& home, const std::string&) {
         write_file(home.file("data"), "a file where the data folder belongs");
     },
     false, 1, false},
};

TEST(HistoryOpen, WhateverLiesAtThePathGivesAWorkingOrInertHistoryAndOneLineAtMost) {
    for (const OpenCase& c : open_cases) {
        SCOPED_TRACE(c.name);
        const TempFolder home;
        const testing::ScopedEnvironment data_home("XDG_DATA_HOME", home.file("data"));
        const std::string path = settings::history_path();
        ASSERT_EQ(path, home.file("data/lorevane/history.sqlite3"));
        c.prepare(home, path);
        const std::string before =
            std::filesystem::is_regular_file(path) ? read_file(path) : std::string();

        std::ostringstream diagnostics;
        const std::unique_ptr<History> history = History::open(path, to(diagnostics));
        EXPECT_EQ(history->usable(), c.usable);
        EXPECT_EQ(line_count(diagnostics.str()), c.messages) << diagnostics.str();

        const std::vector<std::string> aside = moved_aside(path);
        ASSERT_EQ(aside.size(), c.moves_aside ? 1U : 0U);
        if (c.moves_aside) {
            EXPECT_EQ(read_file(home.file("data/lorevane/" + aside[0])), before)
                << "the old file is kept as it was";
            EXPECT_NE(diagnostics.str().find(aside[0]), std::string::npos) << diagnostics.str();
        }

        // Written and read again; or nothing written, reads that fail, and nothing more said.
        history->download_started(record("7", path, 0, {}, State::partial));
        const std::optional<std::vector<Record>> records = history->records();
        ASSERT_EQ(records.has_value(), c.usable);
        if (records) {
            EXPECT_EQ(records->size(), 1U);
        }
        EXPECT_EQ(history->marks(site, {"7"}).size(), c.usable ? 1U : 0U);
        EXPECT_EQ(line_count(diagnostics.str()), c.messages) << diagnostics.str();

        // The next start finds a working history and says nothing.
        if (c.usable) {
            std::ostringstream again;
            EXPECT_EQ(records_of(*History::open(path, to(again))).size(), 1U);
            EXPECT_EQ(again.str(), "");
        }
    }
}

// Opened for a page's marks: a history of this version is read as it is; nothing there makes no
// file and says nothing; any other file gets what History::open does with it.
TEST(HistoryOpen, ToReadMarksAHistoryOfThisVersionAndLeavesTheRestToOpen) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        bool file_made;
        std::size_t marks;
        long messages;
    } cases[] = {
        {"nothing there", [](const std::string&) {}, false, 0, 0},
        {"a history of this version",
         [](const std::string& path) {
             History::open(path, {})->download_started(record("7", path, 0, {}, State::partial));
         },
         true, 1, 0},
        {"a version-1 history, brought to this version",
         [](const std::string& path) {
             const std::string row = "INSERT INTO downloads VALUES ('" + std::string(site) +
                                     "', '7', 't', '" + path + "', 0, NULL, 'partial', 1, 1, 1);";
             write_history_file(path, 1, version_1_table, row.c_str());
         },
         true, 1, 0},
        {"a text file, moved aside",
         [](const std::string& path) {
             std::filesystem::create_directories(std::filesystem::path(path).parent_path());
             write_file(path, "not a database\n");
         },
         true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder home;
        const std::string path = home.file("data/history.sqlite3");
        c.prepare(path);
        std::ostringstream diagnostics;
        const std::unique_ptr<History> history = History::open_to_read(path, to(diagnostics));
        EXPECT_EQ(history->marks(site, {"7"}).size(), c.marks);
        EXPECT_EQ(std::filesystem::exists(path), c.file_made);
        EXPECT_EQ(line_count(diagnostics.str()), c.messages) << diagnostics.str();
    }
}

// Opened when used: nothing is touched or said before the first use, which then does what
// History::open does.
TEST(HistoryOpen, WhenUsedOpensAtTheFirstUseAsOpenWould) {
    const TempFolder home;
    const std::string path = home.file("data/history.sqlite3");
    std::filesystem::create_directories(home.file("data"));
    write_file(path, "not a database\n");
    std::ostringstream diagnostics;
    const std::unique_ptr<History> history = History::open_when_used(path, to(diagnostics));
    EXPECT_EQ(read_file(path), "not a database\n");
    EXPECT_EQ(diagnostics.str(), "");
    history->download_started(record("7", path, 0, {}, State::partial));
    EXPECT_EQ(moved_aside(path).size(), 1U);
    EXPECT_EQ(line_count(diagnostics.str()), 1);
    EXPECT_EQ(history->marks(site, {"7"}).size(), 1U);
}

// A read-only folder: empty, the history reads nothing and writes nothing; holding a history
// written before, the history reads it as it is and writes nothing. Either says so in one line.
// The superuser writes into read-only folders, so the history is opened by a child process that,
// run as the superuser, becomes nobody first.
TEST(HistoryOpen, AReadOnlyFolderGivesAReadOnlyOrInertHistoryAndOneLine) {
    for (const bool written_before : {false, true}) {
        SCOPED_TRACE(written_before ? "holding a history" : "empty");
        const TempFolder home;
        const std::string folder = home.file("lorevane");
        const std::string path = folder + "/history.sqlite3";
        std::filesystem::create_directories(folder);
        if (written_before) {
            History::open(path, {})->download_started(record("7", "/x", 0, {}, State::partial));
            ::chmod(path.c_str(), 0644);
        }
        ::chmod(home.path().c_str(), 0755);
        ::chmod(folder.c_str(), 0555);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
            std::ostringstream diagnostics;
            const std::unique_ptr<History> history = History::open(path, to(diagnostics));
            history->download_started(record("8", "/x", 0, {}, State::partial));
            const std::optional<std::vector<Record>> records = history->records();
            const bool read_as_before = records && records->size() == 1 && (*records)[0].id == "7";
            const int failures = (history->usable() != written_before ? 1 : 0) |
                                 (line_count(diagnostics.str()) == 1 ? 0 : 2) |
                                 (written_before != read_as_before ? 4 : 0);
            ::_exit(failures);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: usable or not, 2: not one line, 4: records read or not";
        EXPECT_TRUE(moved_aside(path).empty());
        ::chmod(folder.c_str(), 0755);
    }
}

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        history = History::open(folder.file("history.sqlite3"), to(diagnostics));
        ASSERT_TRUE(history->usable()) << diagnostics.str();
        history->set_clock([this] { return now; });
    }

    TempFolder folder;
    std::ostringstream diagnostics;
    std::unique_ptr<History> history;
    std::int64_t now = 1'700'000'000;
};

TEST_F(HistoryTest, StartAndEndMakeOneRecordThatKeepsItsFirstTime) {
    const std::string path = folder.file("小说.zip");
    Record started = record("42", gbk(path), 0, std::nullopt, State::partial);
    history->download_started(started);
    now += 60;
    Record ended = started;
    ended.bytes = 1000;
    ended.full_size = 4000;
    history->download_ended(ended);
    now += 60;
    // Resumed: the start does not know the full size yet, and keeps the one recorded.
    history->download_started(ended);
    now += 60;
    ended.bytes = 4000;
    ended.state = State::complete;
    history->download_ended(ended);

    const std::vector<Record> records = records_of(*history);
    ASSERT_EQ(records.size(), 1U);
    const Record& r = records[0];
    EXPECT_EQ(r.site, site);
    EXPECT_EQ(r.id, "42");
    EXPECT_EQ(r.title, gbk("测试小说42"));
    EXPECT_EQ(r.path, gbk(path));
    EXPECT_EQ(r.bytes, 4000);
    EXPECT_EQ(r.full_size, 4000);
    EXPECT_EQ(r.state, State::complete);
    EXPECT_EQ(r.first_time, 1'700'000'000);
    EXPECT_EQ(r.last_time, 1'700'000'180);
}

TEST_F(HistoryTest, RecordsComeNewestFirstAndSitesAreKeptApart) {
    history->download_started(record("1", "/a", 0, {}, State::partial));
    now += 10;
    history->download_started(record("2", "/b", 0, {}, State::partial));
    now += 10;
    Record other = record("1", "/c", 0, {}, State::partial);
    other.site = "http://mirror.example";
    history->download_started(other);
    now += 10;
    history->download_ended(record("2", "/b", 5, 5, State::complete));

    std::vector<std::string> order;
    for (const Record& r : records_of(*history)) order.push_back(r.id + " " + r.path);
    EXPECT_EQ(order, (std::vector<std::string>{"2 /b", "1 /c", "1 /a"}));

    // In one second, the later write first.
    history->download_ended(record("1", "/a", 5, 5, State::complete));
    order.clear();
    for (const Record& r : records_of(*history)) order.push_back(r.id + " " + r.path);
    EXPECT_EQ(order, (std::vector<std::string>{"1 /a", "2 /b", "1 /c"}));
}

// A walk reads every record once, newest first, a page at a time, so that it may write as it
// goes while another program writes too (a write on a connection that still reads from before
// the other program's write fails); a record it writes, and so makes the newest, is not met
// again. It stops when told.
TEST_F(HistoryTest, AWalkReadsEveryRecordOnceAndMayWriteAsItGoes) {
    constexpr int count = 700;
    for (int i = 0; i < count; ++i) {
        history->download_ended(record(std::to_string(i), "/f", 1, 1, State::complete));
        if (i % 3 == 0) ++now;
    }
    const std::unique_ptr<History> other = History::open(folder.file("history.sqlite3"), {});
    std::vector<std::string> met;
    bool written_seen = true;
    ++now;
    ASSERT_TRUE(history->each_record([&](const Record& r) {
        met.push_back(r.id);
        if (met.size() % 2 == 0) {
            other->download_ended(record("other " + r.id, "/o", 1, 1, State::complete));
            history->download_ended(record(r.id, "/moved", 1, 1, State::damaged));
            written_seen = written_seen && other->record(site, r.id)->path == "/moved";
        }
        return true;
    }));
    EXPECT_TRUE(written_seen);
    // The other program's records are the newest when they are written: none is met.
    ASSERT_EQ(met.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(met[i], std::to_string(count - 1 - i));

    met.clear();
    EXPECT_TRUE(history->each_record([&](const Record& r) {
        met.push_back(r.id);
        return met.size() < 3;
    }));
    EXPECT_EQ(met.size(), 3U);
    EXPECT_EQ(diagnostics.str(), "");

    // A file without the index of that order, as an earlier version left it, read as it is:
    // the same records in the same order.
    const auto walk = [](const History& walked) {
        std::vector<std::string> ids;
        EXPECT_TRUE(walked.each_record([&](const Record& r) {
            ids.push_back(r.id + " " + r.path);
            return true;
        }));
        return ids;
    };
    const std::vector<std::string> indexed = walk(*history);
    EXPECT_EQ(indexed.size(), static_cast<std::size_t>(count) * 3 / 2);
    {
        std::string error;
        const Database database = Database::open(folder.file("history.sqlite3"), error);
        ASSERT_EQ(database.execute("DROP INDEX downloads_newest_first"), 0) << database.error();
    }
    EXPECT_EQ(walk(*History::open_to_read(folder.file("history.sqlite3"), {})), indexed);
}

TEST_F(HistoryTest, MarksShowFilesThatAreStillThere) {
    // Each row: the record as written, what then happens to its file, and the mark expected.
    const struct {
        const char* id;
        std::int64_t recorded_bytes;
        std::optional<std::int64_t> full_size;
        State state;
        std::optional<std::int64_t> bytes_now;  // none: the file is deleted
        std::optional<State> mark;
        std::optional<int> percent;
    } cases[] = {
        {"1", 300, 300, State::complete, 300, State::complete, std::nullopt},
        {"2", 300, std::nullopt, State::complete, 300, State::complete, std::nullopt},
        {"3", 300, 300, State::complete, std::nullopt, std::nullopt, std::nullopt},
        {"4", 300, 300, State::complete, 299, std::nullopt, std::nullopt},
        {"5", 100, 300, State::partial, 100, State::partial, 33},
        {"6", 100, 300, State::partial, 200, State::partial, 66},
        {"7", 100, std::nullopt, State::partial, 100, State::partial, std::nullopt},
        {"8", 100, 300, State::partial, std::nullopt, std::nullopt, std::nullopt},
        {"9", 0, 0, State::partial, 0, State::partial, std::nullopt},
        {"10", 100, 300, State::partial, 900, State::partial, 100},
        // Moved aside as a damaged archive, under the name recorded.
        {"11", 300, 300, State::damaged, 300, std::nullopt, std::nullopt},
    };
    std::vector<std::string> ids = {"not recorded"};
    for (const auto& c : cases) {
        const std::string path = folder.file(std::string("小说") + c.id + ".zip");
        write_file(path, std::string(static_cast<std::size_t>(c.recorded_bytes), 'z'));
        history->download_started(record(c.id, gbk(path), 0, c.full_size, State::partial));
        history->download_ended(record(c.id, gbk(path), c.recorded_bytes, c.full_size, c.state));
        if (c.bytes_now)
            write_file(path, std::string(static_cast<std::size_t>(*c.bytes_now), 'z'));
        else
            std::filesystem::remove(path);
        ids.push_back(c.id);
    }
    // A record of another site with an id asked for.
    Record other = record("1", gbk(folder.file("小说1.zip")), 300, 300, State::complete);
    other.site = "http://mirror.example";
    history->download_ended(other);

    const std::map<std::string, Mark> marks = history->marks(site, ids);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = marks.find(c.id);
        ASSERT_EQ(found != marks.end(), c.mark.has_value());
        if (!c.mark) continue;
        EXPECT_EQ(found->second.state, *c.mark);
        EXPECT_EQ(found->second.percent, c.percent);
        EXPECT_EQ(found->second.path, gbk(folder.file(std::string("小说") + c.id + ".zip")));
    }
    EXPECT_EQ(marks.count("not recorded"), 0U);
    EXPECT_TRUE(history->marks(site, {}).empty());
}

TEST_F(HistoryTest, MarksOfMoreIdsThanOneQueryTakes) {
    std::vector<std::string> ids;
    const std::string path = folder.file("one.zip");
    write_file(path, "12345");
    for (int i = 0; i < 1200; ++i) {
        ids.push_back(std::to_string(i));
        if (i % 100 == 0) history->download_ended(record(ids.back(), path, 5, 5, State::complete));
    }
    EXPECT_EQ(history->marks(site, ids).size(), 12U);
}

// Two processes write at once, each through its own connection, as the window and the
// command line do: every write of both lands, none is refused as locked.
TEST(HistoryTwoProcesses, WriteAtOnceWithoutLosingARecord) {
    const TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    constexpr int per_process = 150;
    const auto write_records = [&](const char* prefix) {
        std::ostringstream diagnostics;
        const std::unique_ptr<History> history = History::open(path, to(diagnostics));
        for (int i = 0; i < per_process; ++i) {
            const std::string id = prefix + std::to_string(i);
            history->download_started(record(id, "/x", 0, {}, State::partial));
            history->download_ended(record(id, "/x", 9, 9, State::complete));
        }
        return diagnostics.str();
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(write_records("child-").empty() ? 0 : 1);
    EXPECT_EQ(write_records("parent-"), "");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ostringstream diagnostics;
    const std::vector<Record> records = records_of(*History::open(path, to(diagnostics)));
    EXPECT_EQ(records.size(), 2U * per_process);
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [](const Record& r) { return r.state == State::complete; }));
}

// A history of the first version with its records: brought to this version, every record kept
// as it was, the new columns empty, and damaged archives and deleted files recorded from then on.
TEST(HistoryMigration, AVersion1HistoryKeepsEveryRecord) {
    const TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    write_history_file(path, 1, version_1_table, R"sql(
INSERT INTO downloads VALUES
    ('http://127.0.0.1:8790', '230001', '都市风云', '/d/都市风云.zip', 80995, 80995, 'complete',
     1700000000, 1700000100, 1),
    ('http://127.0.0.1:8790', '230002', '繁华风云', '/d/繁华风云.zip', 100, NULL, 'partial',
     1700000200, 1700000300, 2),
    ('http://mirror.example', '230001', '都市风云', '/e/都市风云.zip', 5, 80995, 'partial',
     1700000000, 1700000000, 3);
)sql");
    std::ostringstream diagnostics;
    const std::unique_ptr<History> history = History::open(path, to(diagnostics));
    EXPECT_EQ(diagnostics.str(), "");
    // The queue and its settings start empty beside the records.
    const std::unique_ptr<DownloadQueue> queue = DownloadQueue::open(path);
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->items());
    EXPECT_TRUE(queue->items()->empty());
    EXPECT_EQ(queue->jobs(), DownloadQueue::default_jobs);

    const struct {
        const char* site;
        const char* id;
        const char* title;
        const char* path;
        std::int64_t bytes;
        std::optional<std::int64_t> full_size;
        State state;
        std::int64_t first_time;
        std::int64_t last_time;
    } kept[] = {
        {"http://127.0.0.1:8790", "230002", "繁华风云", "/d/繁华风云.zip", 100, std::nullopt,
         State::partial, 1'700'000'200, 1'700'000'300},
        {"http://127.0.0.1:8790", "230001", "都市风云", "/d/都市风云.zip", 80995, 80995,
         State::complete, 1'700'000'000, 1'700'000'100},
        {"http://mirror.example", "230001", "都市风云", "/e/都市风云.zip", 5, 80995, State::partial,
         1'700'000'000, 1'700'000'000},
    };
    const std::vector<Record> records = records_of(*history);
    ASSERT_EQ(records.size(), std::size(kept));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const Record& r = records[i];
        EXPECT_EQ(r.site, kept[i].site);
        EXPECT_EQ(r.id, kept[i].id);
        EXPECT_EQ(r.title, gbk(kept[i].title));
        EXPECT_EQ(r.path, gbk(kept[i].path));
        EXPECT_EQ(r.bytes, kept[i].bytes);
        EXPECT_EQ(r.full_size, kept[i].full_size);
        EXPECT_EQ(r.state, kept[i].state);
        EXPECT_EQ(r.first_time, kept[i].first_time);
        EXPECT_EQ(r.last_time, kept[i].last_time);
        EXPECT_EQ(r.sha256, "");
        EXPECT_EQ(r.validator, "");
        EXPECT_EQ(r.listing_time, "");
        EXPECT_EQ(r.listing_size, "");
        EXPECT_EQ(r.note, "");
    }

    // Written and read again after the next start, which finds nothing left to do.
    history->download_ended(record("230002", "/d/x.broken", 100, 200, State::damaged));
    std::ostringstream again;
    const std::unique_ptr<History> reopened = History::open(path, to(again));
    EXPECT_EQ(again.str(), "");
    const std::optional<Record> damaged = reopened->record(site, "230002");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->state, State::damaged);
    EXPECT_EQ(damaged->path, "/d/x.broken");
    Record trashed = record("230001", "/d/都市风云.zip", 80995, 80995, State::deleted);
    trashed.note = std::string(encrypted_note);
    reopened->download_ended(trashed);
    EXPECT_EQ(reopened->record(site, "230001")->state, State::deleted);
    EXPECT_EQ(reopened->record(site, "230001")->note, encrypted_note);
    EXPECT_EQ(records_of(*reopened).size(), std::size(kept));
}

// The step that adds the reading place keeps a version 6 history's records as they were, with
// no place; a place written then is read back after the next start, and a later download of the
// novel keeps it.
TEST(HistoryMigration, AVersion6HistoryKeepsItsRecordsAndGainsAPlace) {
    const TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    write_history_file(path, 6, R"sql(
CREATE TABLE downloads (
    site TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL, path TEXT NOT NULL,
    bytes INTEGER NOT NULL, full_size INTEGER,
    state TEXT NOT NULL CHECK (state IN ('complete', 'partial', 'damaged', 'deleted')),
    first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, write_order INTEGER NOT NULL,
    sha256 TEXT, validator TEXT, listing_time TEXT, listing_size TEXT, author TEXT, note TEXT,
    PRIMARY KEY (site, id)
);
CREATE INDEX downloads_by_write_order ON downloads (write_order);
CREATE INDEX downloads_by_path ON downloads (path);
CREATE TABLE settings (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
)sql",
                       R"sql(
INSERT INTO downloads VALUES
    ('http://127.0.0.1:8790', '230001', '都市风云', '/d/都市风云.zip', 80995, 80995, 'complete',
     1700000000, 1700000100, 1, 'ab12', '"e1"', '2024-01-02', '80K', '某人', 'n');
INSERT INTO settings VALUES ('jobs', '3');
)sql");
    std::ostringstream diagnostics;
    const std::unique_ptr<History> history = History::open(path, to(diagnostics));
    EXPECT_EQ(diagnostics.str(), "");
    std::optional<Record> kept = history->record(site, "230001");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, gbk("都市风云"));
    EXPECT_EQ(kept->sha256, "ab12");
    EXPECT_EQ(kept->validator, "\"e1\"");
    EXPECT_EQ(kept->author, gbk("某人"));
    EXPECT_EQ(kept->note, "n");
    EXPECT_EQ(kept->last_time, 1'700'000'100);
    EXPECT_FALSE(kept->place);
    EXPECT_EQ(history->setting("jobs"), "3");

    const ReadingPlace place{123456, 7, "第七章 归来", "他推开门，", 900000};
    ASSERT_TRUE(history->set_place(site, "230001", place));
    ASSERT_TRUE(history->set_setting("reader", "x"));
    history->download_ended(record("230001", "/d/都市风云.zip", 80995, 80995, State::complete));
    const std::unique_ptr<History> reopened = History::open(path, to(diagnostics));
    EXPECT_EQ(diagnostics.str(), "");
    kept = reopened->record(site, "230001");
    ASSERT_TRUE(kept && kept->place);
    EXPECT_EQ(kept->place->offset, place.offset);
    EXPECT_EQ(kept->place->chapter, place.chapter);
    EXPECT_EQ(kept->place->chapter_title, place.chapter_title);
    EXPECT_EQ(kept->place->words, place.words);
    EXPECT_EQ(kept->place->length, place.length);
    EXPECT_EQ(reopened->setting("reader"), "x");
}

// The listing's time and size are written when a download starts and kept by what follows
// without them: its end, and a start that does not know them.
TEST_F(HistoryTest, TheListingsTimeAndSizeLastUntilAStartGivesOthers) {
    Record started = record("42", "/d/a.zip", 0, std::nullopt, State::partial);
    started.listing_time = gbk("2026-12-01");
    started.listing_size = gbk("79K");
    history->download_started(started);
    history->download_ended(record("42", "/d/a.zip", 80995, 80995, State::complete));
    EXPECT_EQ(history->record(site, "42")->listing_time, gbk("2026-12-01"));
    history->download_started(record("42", "/d/a.zip", 0, std::nullopt, State::partial));
    EXPECT_EQ(history->record(site, "42")->listing_size, gbk("79K"));
    started.listing_time = gbk("2026-12-13");
    history->download_started(started);
    EXPECT_EQ(history->record(site, "42")->listing_time, gbk("2026-12-13"));
}

TEST_F(HistoryTest, DigestsValidatorsAndNotesAreKeptAsGiven) {
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::string note(encrypted_note);
    // Each row: what a download wrote, in order, and what the record then holds.
    const struct {
        const char* name;
        std::vector<Record> writes;  // a start when partial, else an end
        State state;
        const char* sha256;
        const char* validator;
        std::string note = {};
    } cases[] = {
        {"a strong ETag, quotes kept",
         {[] {
             Record r = record("1", "/a", 0, 10, State::partial);
             r.validator = "\"5f2b-1a\"";
             return r;
         }()},
         State::partial,
         "",
         "\"5f2b-1a\""},
        {"a weak ETag",
         {[] {
             Record r = record("2", "/b", 0, 10, State::partial);
             r.validator = "W/\"5f2b\"";
             return r;
         }()},
         State::partial,
         "",
         "W/\"5f2b\""},
        {"a Last-Modified",
         {[] {
             Record r = record("3", "/c", 0, 10, State::partial);
             r.validator = "Wed, 21 Oct 2015 07:28:00 GMT";
             return r;
         }()},
         State::partial,
         "",
         "Wed, 21 Oct 2015 07:28:00 GMT"},
        {"completed with its digest, the validator still told",
         {[] {
              Record r = record("4", "/d", 0, 10, State::partial);
              r.validator = "\"v1\"";
              return r;
          }(),
          [&digest] {
              Record r = record("4", "/d", 10, 10, State::complete);
              r.sha256 = digest;
              r.validator = "\"v1\"";
              return r;
          }()},
         State::complete,
         digest.c_str(),
         "\"v1\""},
        {"an encrypted archive completed with its note",
         {[&] {
             Record r = record("7", "/g", 10, 10, State::complete);
             r.sha256 = digest;
             r.note = note;
             return r;
         }()},
         State::complete,
         digest.c_str(),
         "",
         note},
        {"downloaded again after completing: the old digest and note go",
         {[&] {
              Record r = record("5", "/e", 10, 10, State::complete);
              r.sha256 = digest;
              r.note = note;
              return r;
          }(),
          record("5", "/e", 0, 10, State::partial)},
         State::partial,
         "",
         ""},
        {"no validator: none kept",
         {record("6", "/f", 0, 10, State::partial)},
         State::partial,
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Record& write : c.writes) {
            if (write.state == State::partial)
                history->download_started(write);
            else
                history->download_ended(write);
        }
        const std::optional<Record> r = history->record(site, c.writes.front().id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->state, c.state);
        EXPECT_EQ(r->sha256, c.sha256);
        EXPECT_EQ(r->validator, c.validator);
        EXPECT_EQ(r->note, c.note);
    }
}

TEST_F(HistoryTest, ARecordIsFoundByItsNovelOrByItsFile) {
    history->download_started(record("1", gbk("/下载/小说.zip"), 0, {}, State::partial));
    now += 10;
    Record mirror = record("1", "/mirror/1.zip", 0, {}, State::partial);
    mirror.site = "http://mirror.example";
    history->download_started(mirror);
    // Two novels once saved under one name: the newer is the file's.
    history->download_started(record("2", "/shared.zip", 0, {}, State::partial));
    now += 10;
    history->download_started(record("3", "/shared.zip", 0, {}, State::partial));
    now += 10;
    history->download_ended(record("2", "/shared.zip.broken", 7, 9, State::damaged));

    const struct {
        const char* name;
        std::optional<Record> found;
        const char* id;    // none expected when null
        const char* path;  // the record's file
    } cases[] = {
        {"by novel", history->record(site, "1"), "1", "/下载/小说.zip"},
        {"the same id on another site", history->record("http://mirror.example", "1"), "1",
         "/mirror/1.zip"},
        {"an id not recorded", history->record(site, "9"), nullptr, nullptr},
        {"a site not recorded", history->record("http://other.example", "1"), nullptr, nullptr},
        {"by file", history->record_at(gbk("/下载/小说.zip")), "1", "/下载/小说.zip"},
        {"a file two records named: the newer", history->record_at("/shared.zip"), "3",
         "/shared.zip"},
        {"a damaged file under the name it was moved to", history->record_at("/shared.zip.broken"),
         "2", "/shared.zip.broken"},
        {"a file not recorded", history->record_at("/none.zip"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.found.has_value(), c.id != nullptr);
        if (!c.found) continue;
        EXPECT_EQ(c.found->id, c.id);
        EXPECT_EQ(c.found->path, gbk(c.path));
    }
}

// A history file that opens but cannot be written, in a folder the opener may write in: its own
// file is moved aside and a new history started; another user's is left in place and read.
TEST(HistoryOpen, AFileThatCannotBeWrittenIsMovedAsideWhenOursAndReadOtherwise) {
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "our read-only file" : "another user's file");
        if (!ours && ::geteuid() != 0) {
            GTEST_SKIP() << "only the superuser makes another's file";
        }
        const TempFolder home;
        const std::string path = home.file("history.sqlite3");
        History::open(path, {})->download_started(record("7", "/x", 0, {}, State::partial));
        ::chmod(home.path().c_str(), 0755);
        if (ours) {
            ::chmod(path.c_str(), 0444);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(home.path().c_str(), AsNobody::nobody, AsNobody::nobody), 0);
                ASSERT_EQ(::chown(path.c_str(), AsNobody::nobody, AsNobody::nobody), 0);
            }
        } else {
            // The folder is the opener's: it could rename the file, but the file is not its own.
            ::chmod(path.c_str(), 0644);
            ASSERT_EQ(::chown(home.path().c_str(), AsNobody::nobody, AsNobody::nobody), 0);
        }
        const std::string before = read_file(path);

        const AsNobody as_nobody;
        std::ostringstream diagnostics;
        const std::unique_ptr<History> history = History::open(path, to(diagnostics));
        EXPECT_EQ(line_count(diagnostics.str()), 1) << diagnostics.str();
        EXPECT_TRUE(history->usable());
        const std::vector<std::string> aside = moved_aside(path);
        ASSERT_EQ(aside.size(), ours ? 1U : 0U) << diagnostics.str();
        if (ours) {
            EXPECT_EQ(read_file(home.file(aside[0])), before);
        }

        history->download_started(record("8", "/y", 0, {}, State::partial));
        history->download_ended(record("8", "/y", 5, 5, State::complete));
        std::vector<std::string> ids;
        for (const Record& r : records_of(*history)) ids.push_back(r.id);
        EXPECT_EQ(ids, ours ? std::vector<std::string>{"8"} : std::vector<std::string>{"7"});
        EXPECT_EQ(line_count(diagnostics.str()), 1) << "writes that fail say nothing more";
    }
}

// The ids of the records, newest first; none when they cannot be read.
std::optional<std::vector<std::string>> record_ids(const History& history) {
    const std::optional<std::vector<Record>> records = history.records();
    if (!records) return std::nullopt;
    std::vector<std::string> ids;
    for (const Record& r : *records) ids.push_back(r.id);
    return ids;
}

// A history that cannot be written, for its file or for its folder, is read as it is: its
// records and its queue are listed, and one line says that downloads are not recorded. Opened as
// a program that writes opens it, this user's read-only file is moved aside where its folder
// lets it be (see above). Each file was closed cleanly, so no index of its write-ahead log lies
// beside it; in a read-only folder SQLite cannot make one, and only an immutable opening reads.
TEST(HistoryOpen, AHistoryThatCannotBeWrittenIsReadAsItIsAndSaysSoOnce) {
    const struct {
        const char* name;
        mode_t file_mode;
        mode_t folder_mode;
        bool open_moves_aside;
    } cases[] = {
        {"a read-only file", 0444, 0755, true},
        {"a read-only folder", 0644, 0555, false},
        {"a read-only file in a read-only folder", 0444, 0555, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder home;
        const std::string folder = home.file("lorevane");
        const std::string path = folder + "/history.sqlite3";
        std::filesystem::create_directories(folder);
        History::open(path, {})->download_ended(record("7", "/x", 5, 5, State::complete));
        ASSERT_TRUE(DownloadQueue::open(path)->add({site, "8", "t", "/q", "", "", ""}));
        ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
        ::chmod(home.path().c_str(), 0755);
        ASSERT_TRUE(testing::give_to_nobody(folder));
        ASSERT_TRUE(testing::give_to_nobody(path));
        ::chmod(path.c_str(), c.file_mode);
        ::chmod(folder.c_str(), c.folder_mode);
        const std::string before = read_file(path);
        {
            const AsNobody as_nobody;
            std::ostringstream diagnostics;
            const std::unique_ptr<History> reader = History::open_to_read(path, to(diagnostics));
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(record_ids(*reader), std::vector<std::string>{"7"});
            EXPECT_EQ(line_count(diagnostics.str()), 1) << diagnostics.str();
            EXPECT_NE(diagnostics.str().find("downloads are not recorded"), std::string::npos)
                << diagnostics.str();
            const std::unique_ptr<DownloadQueue> queue = DownloadQueue::open(path);
            ASSERT_NE(queue, nullptr);
            const auto items = queue->items();
            ASSERT_TRUE(items);
            EXPECT_EQ(items->size(), 1U);

            std::ostringstream said;
            const std::unique_ptr<History> writer = History::open(path, to(said));
            writer->download_ended(record("9", "/y", 5, 5, State::complete));
            EXPECT_EQ(record_ids(*writer), c.open_moves_aside ? std::vector<std::string>{"9"}
                                                              : std::vector<std::string>{"7"});
            EXPECT_EQ(line_count(said.str()), 1) << said.str();
        }
        EXPECT_EQ(moved_aside(path).size(), c.open_moves_aside ? 1U : 0U);
        if (!c.open_moves_aside) {
            EXPECT_TRUE(read_file(path) == before) << "the file is left as it was";
        }
        ::chmod(folder.c_str(), 0755);
    }
}

// Another program holding the history, before it is opened or after: what opening, reading and
// writing do meanwhile, and once it lets go. The wait for a lock is cut short, so that each
// failure comes in milliseconds.
TEST(HistoryLocked, ReadsAndWritesFailAndSaySoOnceWhileAnotherProgramHoldsTheFile) {
    const struct {
        const char* name;
        const char* before_open;  // what the other program runs before, its transaction kept
        const char* after_open;   // and after
        long lines_at_open;
        bool read;  // the records are read while it holds the file
        // After two reads and two writes while it holds the file: a write that the lock holds
        // up says nothing, its writer trying it again and telling when it gives up.
        long lines_after;
        bool writes_later;  // a write after it lets go lands
    } cases[] = {
        // With a write-ahead log, readers go on while another program writes.
        {"the write lock", "BEGIN IMMEDIATE", "", 0, true, 0, true},
        {"the file, readers kept out", "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", "", 1,
         false, 1, false},
        // Without one (a file system that cannot hold it), a writer keeps readers out. The other
        // program reads while the history opens, so the file keeps its mode.
        {"a history without a write-ahead log, after it opened",
         "PRAGMA journal_mode = DELETE; BEGIN; SELECT count(*) FROM downloads",
         "COMMIT; BEGIN EXCLUSIVE", 0, false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string path = folder.file("history.sqlite3");
        History::open(path, {})->download_started(record("7", "/x", 0, {}, State::partial));
        std::string error;
        Database holder = Database::open(path, error);
        ASSERT_TRUE(holder) << error;
        ASSERT_EQ(holder.execute(c.before_open), 0) << holder.error();

        std::ostringstream diagnostics;
        const std::unique_ptr<History> history =
            History::open(path, to(diagnostics), std::chrono::milliseconds(20));
        EXPECT_EQ(line_count(diagnostics.str()), c.lines_at_open) << diagnostics.str();
        ASSERT_EQ(holder.execute(c.after_open), 0) << holder.error();

        std::string said = diagnostics.str();
        for (int round = 0; round < 2; ++round) {
            const std::optional<std::vector<Record>> records = history->records();
            ASSERT_EQ(records.has_value(), c.read);
            if (records) {
                EXPECT_EQ(records->size(), 1U);
            }
            const Written written =
                history->download_ended(record("8", "/y", 5, 5, State::complete));
            EXPECT_FALSE(written);
            said += written.error;
        }
        EXPECT_EQ(line_count(diagnostics.str()), c.lines_after) << diagnostics.str();
        EXPECT_NE(said.find("database is locked"), std::string::npos) << said;

        holder = Database();
        history->download_ended(record("8", "/y", 5, 5, State::complete));
        EXPECT_EQ(history->record(site, "8").has_value(), c.writes_later);
        EXPECT_EQ(line_count(diagnostics.str()), c.lines_after) << diagnostics.str();
    }
}

}  // namespace
}  // namespace lorevane::history
