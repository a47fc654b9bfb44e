#include "download/novel_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "download/file_lock.h"
#include "download/sha256_hasher.h"
#include "history/history.h"
#include "history/record_status.h"
#include "history/sqlite_database.h"
#include "support/demo_site_environment.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// One novel's download as every front end runs it: two at once on one file give one whole file
// and one busy report, and a file that another process holds is never touched.
namespace lorevane::download {
namespace {

using testing::read_file;
using testing::TempFolder;

// A history in a folder of its own whose write lock another program (a second connection) holds
// from the start, until `after` has passed when that is given, else until let_go. The history
// handed to the download waits only 50 ms for the lock itself.
class HeldHistory {
  public:
    explicit HeldHistory(std::optional<std::chrono::milliseconds> after)
        : history_(history::History::open(path_, {}, std::chrono::milliseconds(50))),
          other_(history::Database::open(path_, error_)) {
        held_ = other_.execute("BEGIN EXCLUSIVE") == 0;
        if (held_ && after) {
            releaser_ = std::thread([this, wait = *after] {
                std::this_thread::sleep_for(wait);
                release();
            });
        }
    }
    ~HeldHistory() { let_go(); }
    HeldHistory(const HeldHistory&) = delete;
    HeldHistory& operator=(const HeldHistory&) = delete;

    // Whether the lock was taken, and why not.
    bool held() const { return held_; }
    const std::string& error() const { return error_; }
    history::History& history() { return *history_; }
    // Waits for the lock to go at its time, or lets it go now.
    void let_go() {
        if (releaser_.joinable()) releaser_.join();
        release();
    }

  private:
    void release() {
        if (held_.exchange(false)) other_.execute("COMMIT");
    }

    TempFolder place_;
    std::string path_ = place_.file("history.sqlite3");
    std::string error_;
    std::unique_ptr<history::History> history_;
    history::Database other_;
    std::atomic<bool> held_ = false;
    std::thread releaser_;
};

class NovelDownloadTest : public ::testing::Test {
  protected:
    NovelToDownload novel_from_demo() const {
        return {site,
                std::to_string(novel.id),
                text::to_gbk(novel.title),
                {text::to_gbk(novel.time), text::to_gbk(novel.size), text::to_gbk(novel.author)},
                text::to_gbk(folder.path()),
                site + demo::archive_path(novel)};
    }

    std::string file() const { return folder.file(novel.title + ".zip"); }

    const demo::Novel novel = *demo::find_novel(230083);
    const std::string archive = demo::novel_archive(novel);
    const std::string site = testing::demo_site().base_url();
    const TempFolder folder;
    const std::unique_ptr<history::History> history =
        history::History::open(folder.file("history.sqlite3"), {});
};

TEST_F(NovelDownloadTest, TwoDownloadsOfOneNovelAtOnceGiveOneWholeFileAndOneBusyReport) {
    // The first download's archive comes a tenth at a time, slowly, so that the second starts
    // while the first writes.
    const std::size_t tenth = archive.size() / 10 + 1;
    testing::Reply reply = testing::http_reply(
        "HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(archive.size())},
        archive.substr(0, tenth));
    for (std::size_t sent = tenth; sent < archive.size(); sent += tenth)
        reply.later.push_back({std::chrono::milliseconds(100), archive.substr(sent, tenth)});
    testing::ScriptedServer slow;
    slow.add_reply(std::move(reply));

    net::Session first_session;
    NovelDownload first(first_session, history.get());
    std::atomic<bool> writing = false;
    first.set_progress([&writing](const FileDownloader&) {
        writing = true;
        return true;
    });
    NovelToDownload slowly = novel_from_demo();
    slowly.address = slow.url("/a.zip");
    DownloadReport first_report;
    std::thread running([&] { first_report = first.run(slowly); });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writing && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    net::Session second_session;
    NovelDownload second(second_session, history.get());
    const DownloadReport busy = second.run(novel_from_demo());
    running.join();

    ASSERT_TRUE(writing);
    EXPECT_EQ(busy.outcome, Outcome::busy);
    EXPECT_EQ(busy.holder, ::getpid());
    EXPECT_FALSE(busy.transferred);
    EXPECT_NE(busy.reason.find("another download is writing"), std::string::npos) << busy.reason;
    ASSERT_EQ(first_report.outcome, Outcome::complete) << first_report.reason;
    EXPECT_TRUE(read_file(file()) == archive);
    Sha256Hasher hasher;
    hasher.add(archive);
    const std::string digest = hasher.finish();
    EXPECT_EQ(first_report.sha256, digest);
    const std::optional<history::Record> record = history->record(site, slowly.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::complete);
    EXPECT_EQ(record->sha256, digest);
    EXPECT_EQ(record->note, "");
}

// Another process holds the file: nothing is requested or written, and the report names it.
TEST_F(NovelDownloadTest, AFileThatAnotherProcessHoldsIsNotTouched) {
    testing::write_file(file(), "PK");
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after a fork of a process with threads.
        const int held = ::open(file().c_str(), O_RDONLY);
        const char locked = held >= 0 && ::flock(held, LOCK_EX) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &locked, 1);
        char any = 0;
        (void)::read(done[0], &any, 1);
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    net::Session session;
    NovelDownload download(session, history.get());
    const DownloadReport report = download.run(novel_from_demo());
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    ::waitpid(child, nullptr, 0);
    for (const int end : {ready[0], ready[1], done[0], done[1]}) ::close(end);

    EXPECT_EQ(report.outcome, Outcome::busy);
    EXPECT_EQ(report.holder, child);
    EXPECT_EQ(read_file(file()), "PK");
    EXPECT_FALSE(history->record(site, std::to_string(novel.id)));

    // Once it is let go, the download resumes onto what is there.
    testing::write_file(file(), archive.substr(0, 1000));
    EXPECT_EQ(download.run(novel_from_demo()).outcome, Outcome::complete);
    EXPECT_TRUE(read_file(file()) == archive);
}

// Another program holds the history's lock while the download runs, longer than the history's own
// wait: the transfer goes on, and its records are written once the lock goes, or, when it never
// does, the report says the history could not record the whole file.
TEST_F(NovelDownloadTest, RecordsWaitForAHistoryThatAnotherProgramHolds) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "held");
        HeldHistory held(released ? std::optional(std::chrono::milliseconds(1500)) : std::nullopt);
        ASSERT_TRUE(held.held()) << held.error();
        history::History* const impatient = &held.history();
        std::filesystem::remove(file());
        net::Session session;
        NovelDownload download(session, impatient);
        download.set_record_patience(std::chrono::seconds(released ? 30 : 1));
        const DownloadReport report = download.run(novel_from_demo());
        held.let_go();

        ASSERT_EQ(report.outcome, Outcome::complete) << report.reason;
        EXPECT_TRUE(read_file(file()) == archive);
        const std::optional<history::Record> record =
            impatient->record(site, std::to_string(novel.id));
        if (released) {
            EXPECT_EQ(report.record_error, "");
            ASSERT_TRUE(record);
            EXPECT_EQ(record->state, history::State::complete);
            EXPECT_EQ(record->sha256, report.sha256);
        } else {
            EXPECT_NE(report.record_error.find("locked"), std::string::npos) << report.record_error;
            EXPECT_FALSE(record);
        }
    }
}

// The record of the server's validator is in the history before the reply's first byte is on
// disk, even when another program holds the history for a moment then: a download killed at
// any byte resumes only the same file.
TEST_F(NovelDownloadTest, TheValidatorIsRecordedBeforeTheFirstByteLands) {
    HeldHistory held(std::chrono::milliseconds(500));
    ASSERT_TRUE(held.held()) << held.error();
    history::History* const impatient = &held.history();
    std::filesystem::remove(file());
    net::Session session;
    NovelDownload download(session, impatient);
    std::optional<history::Record> at_first_byte;
    bool first = true;
    download.set_progress([&](const FileDownloader& downloader) {
        if (std::exchange(first, false) && downloader.downloaded_bytes() > 0)
            at_first_byte = impatient->record(site, std::to_string(novel.id));
        return true;
    });
    const DownloadReport report = download.run(novel_from_demo());
    held.let_go();
    ASSERT_EQ(report.outcome, Outcome::complete) << report.reason;
    ASSERT_TRUE(at_first_byte);
    EXPECT_FALSE(at_first_byte->validator.empty());
    EXPECT_EQ(at_first_byte->full_size, std::optional<std::int64_t>(archive.size()));
}

// A download refused before its first byte leaves no file that it made.
TEST_F(NovelDownloadTest, ARefusalLeavesNoEmptyFileBehind) {
    NovelToDownload novel_to = novel_from_demo();
    novel_to.address = "ftp://127.0.0.1/a.zip";
    net::Session session;
    NovelDownload download(session, history.get());
    const DownloadReport report = download.run(novel_to);
    EXPECT_EQ(report.outcome, Outcome::failed);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// An archive whose entries are encrypted is complete where it landed, with its SHA-256 and the
// note that its contents were not checked. A 7z whose headers are encrypted too is taken the
// same way: the archive reader checks its signature header, the size and the hash the rest.
TEST_F(NovelDownloadTest, AnEncryptedArchiveIsKeptCompleteWithItsNote) {
    for (const char* fixture :
         {"zipcrypto.zip", "aes.zip", "encrypted.7z", "encrypted_headers.7z"}) {
        SCOPED_TRACE(fixture);
        const std::string bytes = read_file(std::string(LOREVANE_TEST_ARCHIVES) + "/" + fixture);
        ASSERT_FALSE(bytes.empty());
        testing::ScriptedServer server;
        server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {}, bytes));
        const std::string extension = std::filesystem::path(fixture).extension().string();
        const TempFolder into;
        NovelToDownload novel_to = novel_from_demo();
        novel_to.folder = text::to_gbk(into.path());
        novel_to.address = server.url("/a" + extension);
        net::Session session;
        NovelDownload download(session, history.get());
        const DownloadReport report = download.run(novel_to);

        ASSERT_EQ(report.outcome, Outcome::complete) << report.reason;
        const std::string path = into.file(novel.title + extension);
        EXPECT_EQ(text::to_utf8(report.path), path);
        EXPECT_TRUE(read_file(path) == bytes);
        EXPECT_TRUE(report.encrypted);
        Sha256Hasher hasher;
        hasher.add(bytes);
        const std::string digest = hasher.finish();
        EXPECT_EQ(report.sha256, digest);
        const std::optional<history::Record> record = history->record(site, novel_to.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, history::State::complete);
        EXPECT_EQ(record->path, report.path);
        EXPECT_EQ(record->sha256, digest);
        EXPECT_EQ(record->note, history::encrypted_note);
    }
}

}  // namespace
}  // namespace lorevane::download
