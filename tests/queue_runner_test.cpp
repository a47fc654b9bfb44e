#include "queue/queue_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "download/file_lock.h"
#include "download/safe_file_name.h"
#include "history/download_queue.h"
#include "history/history.h"
#include "support/demo_site_environment.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// Runners on a queue of novels from the demo site: several runners share the queue and fetch
// each archive once, a pause keeps the bytes for the resume, and failures end as the queue's
// rules say.
namespace lorevane::queue {
namespace {

using history::QueueItem;
using history::QueueState;
using testing::read_file;
using testing::ScriptedServer;
using testing::TempFolder;

// Long enough for any of these downloads on a busy machine; a runner that is done says so at
// once.
constexpr std::chrono::seconds bound{120};

// The events of a runner, kept for the test thread to wait on.
class Events {
  public:
    EventSink sink() {
        return [this](const RunnerEvent& event) {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
            if (on_event_) on_event_(event);
            changed_.notify_all();
        };
    }
    // Run on the runner's thread with each event as it comes; set before the runner starts.
    void on_event(EventSink handler) { on_event_ = std::move(handler); }

    bool wait_for(RunnerEvent::Kind kind, std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return this->count(kind) >= count; });
    }
    std::size_t count(RunnerEvent::Kind kind) const {
        std::size_t found = 0;
        for (const RunnerEvent& event : events_) found += event.kind == kind ? 1 : 0;
        return found;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RunnerEvent> events_;
    EventSink on_event_;
};

class QueueRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::take_request_targets(testing::demo_site());
        ASSERT_TRUE(history && history->usable());
        ASSERT_TRUE(queue);
    }

    RunnerOptions options(std::optional<int> jobs = std::nullopt) const {
        RunnerOptions made;
        made.history_path = history_path;
        made.jobs = jobs;
        return made;
    }

    std::int64_t add(int id, const std::string& site = testing::demo_site().base_url()) const {
        const demo::Novel novel = *demo::find_novel(id);
        return queue
            ->add({site, std::to_string(id), text::to_gbk(novel.title), text::to_gbk(files),
                   text::to_gbk(novel.time), text::to_gbk(novel.size), text::to_gbk(novel.author)})
            .value_or(0);
    }

    std::string file_of(int id) const {
        const demo::Novel novel = *demo::find_novel(id);
        return files + "/" +
               text::to_utf8(download::download_file_name(text::to_gbk(novel.title), ".zip",
                                                          std::to_string(id)));
    }

    // How often the site was asked for each novel's archive since the last call.
    static std::map<std::string, int> archive_requests() {
        std::map<std::string, int> counts;
        for (const std::string& sent : testing::take_request_targets(testing::demo_site())) {
            // The downloader escapes every byte of the archive's path.
            const std::string target = text::percent_decoded(sent);
            if (!target.starts_with("/files/")) continue;
            ++counts[target.substr(7, target.find('/', 7) - 7)];
        }
        return counts;
    }

    const TempFolder folder;
    const std::string history_path = folder.file("history.sqlite3");
    const std::string files = folder.file("下载");
    const std::unique_ptr<history::History> history = history::History::open(history_path, {});
    const std::unique_ptr<history::DownloadQueue> queue =
        history::DownloadQueue::open(history_path);
};

TEST_F(QueueRunnerTest, TwoRunnersOnOneQueueFetchEachArchiveOnceAndWhole) {
    const std::vector<int> ids = {230081, 230082, 230083, 230084, 230085, 230086};
    for (const int id : ids) add(id);
    Events first_events;
    Events second_events;
    {
        QueueRunner first(options(2), first_events.sink());
        QueueRunner second(options(2), second_events.sink());
        ASSERT_TRUE(first.usable() && second.usable());
        ASSERT_TRUE(first.wait_idle(bound));
        ASSERT_TRUE(second.wait_idle(bound));
    }
    std::map<std::string, int> expected;
    for (const int id : ids) expected[std::to_string(id)] = 1;
    EXPECT_EQ(archive_requests(), expected);
    EXPECT_EQ(first_events.count(RunnerEvent::Kind::ended) +
                  second_events.count(RunnerEvent::Kind::ended),
              ids.size());

    for (const int id : ids) {
        SCOPED_TRACE(id);
        const demo::Novel novel = *demo::find_novel(id);
        const QueueItem item = *queue->find(testing::demo_site().base_url(), std::to_string(id));
        EXPECT_EQ(item.state, QueueState::complete) << text::to_utf8(item.reason);
        EXPECT_EQ(text::to_utf8(item.path), file_of(id));
        EXPECT_TRUE(read_file(file_of(id)) == demo::novel_archive(novel));
        const std::optional<history::Record> record =
            history->record(testing::demo_site().base_url(), std::to_string(id));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, history::State::complete);
        EXPECT_EQ(record->sha256.size(), 64U);
        EXPECT_EQ(record->listing_time, text::to_gbk(novel.time));
        EXPECT_EQ(record->listing_size, text::to_gbk(novel.size));
        EXPECT_EQ(record->author, text::to_gbk(novel.author));
    }
}

// A file that another download holds (the window, lorevane-cli) is not touched: the item waits
// with no retry spent, and runs once the file is free.
TEST_F(QueueRunnerTest, AnItemWhoseFileAnotherDownloadHoldsWaitsWithoutSpendingARetry) {
    constexpr int id = 230081;
    std::filesystem::create_directories(files);
    testing::write_file(file_of(id), "");
    std::atomic<std::int64_t> now{1'000'000};
    RunnerOptions made = options(1);
    made.clock = [&now] { return now.load(); };
    const std::int64_t item = add(id);
    archive_requests();
    Events events;
    {
        auto held = std::make_unique<download::FileLock>(text::to_gbk(file_of(id)));
        ASSERT_TRUE(*held);
        QueueRunner runner(made, events.sink());
        ASSERT_TRUE(events.wait_for(RunnerEvent::Kind::ended, 1));
        const QueueItem waiting = *queue->item(item);
        EXPECT_EQ(waiting.state, QueueState::waiting);
        EXPECT_EQ(waiting.attempts, 0);
        EXPECT_NE(text::to_utf8(waiting.reason).find("another download is writing"),
                  std::string::npos);
        EXPECT_EQ(read_file(file_of(id)), "");
        EXPECT_TRUE(archive_requests().empty());

        held.reset();
        now += history::busy_delay.count();
        runner.wake();
        ASSERT_TRUE(runner.wait_idle(bound));
    }
    EXPECT_EQ(queue->item(item)->state, QueueState::complete);
    EXPECT_TRUE(read_file(file_of(id)) == demo::novel_archive(*demo::find_novel(id)));
}

// Paused after its first piece: the bytes stay on disk and in the queue and the history, and
// the next run completes the file from them.
TEST_F(QueueRunnerTest, APauseKeepsTheBytesAndTheResumeCompletesTheFile) {
    constexpr int id = 230083;
    const std::string archive = demo::novel_archive(*demo::find_novel(id));
    const std::int64_t item = add(id);
    {
        Events events;
        std::atomic<QueueRunner*> running = nullptr;
        events.on_event([&running, item](const RunnerEvent& event) {
            if (event.kind != RunnerEvent::Kind::progress) return;
            // The first piece may come before the constructor has returned.
            while (running == nullptr) std::this_thread::yield();
            running.load()->pause(item);
        });
        QueueRunner runner(options(1), events.sink());
        running = &runner;
        ASSERT_TRUE(runner.wait_idle(bound));
    }
    const QueueItem paused = *queue->item(item);
    EXPECT_EQ(paused.state, QueueState::paused);
    const std::string part = read_file(file_of(id));
    EXPECT_GT(part.size(), 0U);
    ASSERT_LT(part.size(), archive.size());
    EXPECT_TRUE(archive.starts_with(part));
    EXPECT_EQ(paused.bytes, static_cast<std::int64_t>(part.size()));
    const std::optional<history::Record> partial =
        history->record(testing::demo_site().base_url(), std::to_string(id));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->state, history::State::partial);
    EXPECT_EQ(partial->bytes, paused.bytes);

    ASSERT_TRUE(queue->resume(item));
    {
        QueueRunner runner(options(1), {});
        ASSERT_TRUE(runner.wait_idle(bound));
    }
    EXPECT_EQ(queue->item(item)->state, QueueState::complete);
    EXPECT_TRUE(read_file(file_of(id)) == archive);
    EXPECT_EQ(history->record(testing::demo_site().base_url(), std::to_string(id))->state,
              history::State::complete);
    EXPECT_EQ(archive_requests()[std::to_string(id)], 2);
}

// A site that sends the archive's first bytes and then nothing: the runner's end stops the
// transfer it waits in, and the item is paused with those bytes.
TEST_F(QueueRunnerTest, TheRunnersEndPausesWhatRunsWithItsBytes) {
    constexpr int id = 230083;
    const demo::Novel novel = *demo::find_novel(id);
    const std::string archive = demo::novel_archive(novel);
    constexpr std::size_t sent = 3000;
    ScriptedServer site;
    site.set_handler([&](const std::string& request) {
        if (request.starts_with("GET /download.php")) {
            const demo::Reply page = demo::download_page(site.url(""), novel);
            return testing::http_reply("HTTP/1.1 200 OK", {"Content-Type: " + page.content_type},
                                       page.body);
        }
        return testing::Reply{
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n" +
                archive.substr(0, sent),
            testing::Reply::After::hold};
    });
    const std::int64_t item = add(id, site.url(""));
    {
        Events events;
        QueueRunner runner(options(1), events.sink());
        ASSERT_TRUE(events.wait_for(RunnerEvent::Kind::progress, 1));
    }
    const QueueItem paused = *queue->item(item);
    EXPECT_EQ(paused.state, QueueState::paused);
    EXPECT_EQ(paused.bytes, static_cast<std::int64_t>(sent));
    EXPECT_EQ(paused.full_size, static_cast<std::int64_t>(archive.size()));
    EXPECT_TRUE(read_file(file_of(id)) == archive.substr(0, sent));
    const std::optional<history::Record> partial =
        history->record(site.url(""), std::to_string(id));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->state, history::State::partial);
    EXPECT_EQ(partial->bytes, static_cast<std::int64_t>(sent));
}

// A download page without links is refused at once, for good, and so is a file of the
// archive's size that is not the archive (damaged, moved aside); a site that cannot be reached
// is tried again after five seconds by the queue's clock.
TEST_F(QueueRunnerTest, FailuresEndAsTheQueueSays) {
    constexpr std::int64_t now = 1'000'000;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
    const std::string demo = testing::demo_site().base_url();
    const struct {
        const char* what;
        int id;
        std::string site;
        bool foreign_file;
        QueueState state;
        int attempts;
        std::int64_t next_try;
        int archive_requests;
    } cases[] = {
        {"no download links", 230008, demo, false, QueueState::failed, 0, 0, 0},
        {"a foreign file of the archive's size", 230084, demo, true, QueueState::damaged, 0, 0, 1},
        {"no site", 230001, nowhere, false, QueueState::waiting, 1, now + 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign_file) {
            std::filesystem::create_directories(files);
            testing::write_file(
                file_of(c.id),
                std::string(demo::novel_archive(*demo::find_novel(c.id)).size(), 'x'));
        }
        const std::int64_t item = add(c.id, c.site);
        Events events;
        {
            RunnerOptions made = options(1);
            made.clock = [] { return now; };
            QueueRunner runner(made, events.sink());
            ASSERT_TRUE(events.wait_for(RunnerEvent::Kind::ended, 1));
        }
        const QueueItem ended = *queue->item(item);
        EXPECT_EQ(ended.state, c.state);
        EXPECT_EQ(ended.attempts, c.attempts);
        EXPECT_EQ(ended.next_try, c.next_try);
        EXPECT_FALSE(ended.reason.empty());
        EXPECT_EQ(ended.claimed_by, "");
        EXPECT_EQ(archive_requests()[std::to_string(c.id)], c.archive_requests);
        queue->remove(item);
    }
}

}  // namespace
}  // namespace lorevane::queue
