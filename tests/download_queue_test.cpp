#include "history/download_queue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "history/history.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// The download queue on temporary folders: its order and settings, claims by several queue
// objects and processes, claimers that are gone, and the retries by a clock the test sets.
namespace lorevane::history {
namespace {

using testing::TempFolder;
using text::gbk;

constexpr const char* site = "http://127.0.0.1:8790";

NewItem novel(const std::string& id) {
    return {site,   id,           gbk("测试小说") + id, gbk("/下载/目录"), gbk("2026-12-01"),
            "1.2M", gbk("某作者")};
}

class DownloadQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The history brings the file to the schema that holds the queue.
        ASSERT_TRUE(History::open(path, {})->usable());
        queue = open();
    }

    std::unique_ptr<DownloadQueue> open() const {
        std::unique_ptr<DownloadQueue> opened = DownloadQueue::open(path);
        EXPECT_TRUE(opened);
        if (opened) opened->set_clock([this] { return now; });
        return opened;
    }

    std::vector<std::string> ids() const {
        std::vector<std::string> found;
        for (const QueueItem& item : queue->items().value_or(std::vector<QueueItem>()))
            found.push_back(item.novel.id);
        return found;
    }

    std::int64_t add(const std::string& id) const { return queue->add(novel(id)).value_or(0); }

    TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    std::int64_t now = 1'000'000;
    std::unique_ptr<DownloadQueue> queue;
};

TEST_F(DownloadQueueTest, ANovelIsQueuedOnceWithWhatItWasQueuedWith) {
    const std::int64_t first = add("1");
    add("2");
    EXPECT_EQ(add("1"), first);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
    // Another site's novel of the same id is another item.
    NewItem elsewhere = novel("1");
    elsewhere.site = "http://mirror.example";
    EXPECT_NE(queue->add(elsewhere), first);

    const std::optional<QueueItem> item = queue->item(first);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->novel.title, gbk("测试小说1"));
    EXPECT_EQ(item->novel.folder, gbk("/下载/目录"));
    EXPECT_EQ(item->novel.listing_time, gbk("2026-12-01"));
    EXPECT_EQ(item->novel.listing_size, "1.2M");
    EXPECT_EQ(item->novel.author, gbk("某作者"));
    EXPECT_EQ(item->state, QueueState::waiting);
    EXPECT_EQ(item->added_time, now);
    EXPECT_EQ(queue->find(site, "2")->novel.id, "2");
}

// A novel queued again once its item ended (重新下载) runs again, at the end of the queue, for the
// folder and listing given now; one still to run stays as it was.
TEST_F(DownloadQueueTest, AnEndedItemQueuedAgainWaitsAtTheEndWithWhatItWasQueuedWithNow) {
    const std::int64_t done = add("1");
    const std::int64_t waiting = add("2");
    ASSERT_EQ(queue->claim_next()->item, done);
    ASSERT_TRUE(queue->record_end(done, {QueueEvent::complete, "/d/1.zip", 9, 9, {}}));

    NewItem again = novel("1");
    again.folder = gbk("/别的/目录");
    again.listing_time = gbk("2026-12-09");
    EXPECT_EQ(queue->add(again), done);
    NewItem still = novel("2");
    still.folder = gbk("/别的/目录");
    EXPECT_EQ(queue->add(still), waiting);

    EXPECT_EQ(ids(), (std::vector<std::string>{"2", "1"}));
    const QueueItem requeued = *queue->item(done);
    EXPECT_EQ(requeued.state, QueueState::waiting);
    EXPECT_EQ(requeued.novel.folder, gbk("/别的/目录"));
    EXPECT_EQ(requeued.novel.listing_time, gbk("2026-12-09"));
    EXPECT_EQ(requeued.bytes, 0);
    EXPECT_EQ(requeued.path, "");
    EXPECT_EQ(queue->item(waiting)->novel.folder, gbk("/下载/目录"));
}

TEST_F(DownloadQueueTest, ItemsMoveAndGoAndClearTakesOnlyTheComplete) {
    const std::int64_t a = add("a");
    const std::int64_t b = add("b");
    const std::int64_t c = add("c");
    EXPECT_TRUE(queue->move_up(c));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_FALSE(queue->move_up(a));
    EXPECT_FALSE(queue->move_down(b));
    EXPECT_TRUE(queue->move_down(a));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c", "a", "b"}));

    // c completes, a runs; clearing takes c only, and a running item is removing, not removed,
    // until its runner's end takes it away.
    EXPECT_EQ(queue->claim_next()->item, c);
    EXPECT_TRUE(queue->record_end(c, {QueueEvent::complete, "/d/c.zip", 9, 9, {}}));
    EXPECT_EQ(queue->claim_next()->item, a);
    EXPECT_TRUE(queue->remove(a));
    EXPECT_EQ(queue->item(a)->state, QueueState::removing);
    EXPECT_FALSE(queue->remove(a));
    EXPECT_EQ(queue->clear_finished(), 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(queue->record_end(a, {QueueEvent::pause, "/d/a.zip", 3, 9, {}}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(queue->remove(b));
    EXPECT_FALSE(queue->remove(b));
    EXPECT_TRUE(ids().empty());
}

TEST_F(DownloadQueueTest, TheNumberOfJobsIsKeptWithinOneToFour) {
    EXPECT_EQ(queue->jobs(), DownloadQueue::default_jobs);
    EXPECT_TRUE(queue->set_jobs(3));
    for (const int refused : {0, 5, -1}) EXPECT_FALSE(queue->set_jobs(refused)) << refused;
    EXPECT_EQ(open()->jobs(), 3);
}

TEST_F(DownloadQueueTest, PausedItemsAreNotClaimedAndAPauseElsewhereEndsTheTransfer) {
    const std::int64_t a = add("a");
    const std::int64_t b = add("b");
    EXPECT_TRUE(queue->pause(a));
    EXPECT_EQ(queue->claim_next()->item, b);
    EXPECT_FALSE(queue->claim_next());
    EXPECT_TRUE(queue->record_progress(b, "/d/b.zip", 100, 1000));

    // The window pauses b while this object downloads it: the next report says stop, and the
    // end keeps the pause and takes the bytes.
    EXPECT_TRUE(open()->pause(b));
    EXPECT_FALSE(queue->record_progress(b, "/d/b.zip", 200, 1000));
    EXPECT_TRUE(queue->record_end(b, {QueueEvent::pause, "/d/b.zip", 300, 1000, {}}));
    const QueueItem paused = *queue->item(b);
    EXPECT_EQ(paused.state, QueueState::paused);
    EXPECT_EQ(paused.bytes, 300);
    EXPECT_EQ(paused.full_size, 1000);
    EXPECT_EQ(paused.path, "/d/b.zip");
    EXPECT_EQ(paused.claimed_by, "");

    EXPECT_TRUE(queue->resume(a));
    EXPECT_EQ(queue->claim_next()->item, a);
}

TEST_F(DownloadQueueTest, TwoQueueObjectsNeverClaimOneItem) {
    const std::unique_ptr<DownloadQueue> other = open();
    ASSERT_NE(other->claimer(), queue->claimer());
    const std::int64_t a = add("a");
    const std::int64_t b = add("b");
    const std::optional<QueueItem> first = queue->claim_next();
    const std::optional<QueueItem> second = other->claim_next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->item, a);
    EXPECT_EQ(second->item, b);
    EXPECT_EQ(first->claimed_by, queue->claimer());
    EXPECT_EQ(second->claimed_by, other->claimer());
    // Both claimers live: nothing is given back, nothing is left.
    EXPECT_FALSE(queue->claim_next());
    EXPECT_FALSE(other->record_progress(a, "/d/a.zip", 1, {}));
    EXPECT_TRUE(queue->has_work());

    // Paused, resumed and claimed by the other meanwhile: the first claimer's end changes nothing.
    EXPECT_TRUE(other->pause(a));
    EXPECT_TRUE(other->resume(a));
    EXPECT_EQ(other->claim_next()->item, a);
    EXPECT_FALSE(queue->record_end(a, {QueueEvent::pause, "/d/old.zip", 5, 9, {}}));
    const QueueItem claimed = *queue->item(a);
    EXPECT_EQ(claimed.state, QueueState::running);
    EXPECT_EQ(claimed.claimed_by, other->claimer());
    EXPECT_EQ(claimed.bytes, 0);
}

// Processes claim from one queue until none is left: each item is claimed exactly once.
TEST_F(DownloadQueueTest, ProcessesClaimingAtOnceTakeEachItemOnce) {
    constexpr int items = 60;
    constexpr int processes = 3;
    for (int i = 0; i < items; ++i) add(std::to_string(i));
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::unique_ptr<DownloadQueue> mine = DownloadQueue::open(path);
            std::ofstream claims(folder.file("claims-" + std::to_string(p)));
            while (const std::optional<QueueItem> item = mine->claim_next()) {
                claims << item->novel.id << '\n';
                mine->record_end(item->item, {QueueEvent::complete, "/d/x.zip", 1, 1, {}});
            }
            // _exit flushes nothing.
            claims.close();
            ::_exit(claims ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::string, int> claimed;
    for (int p = 0; p < processes; ++p) {
        std::istringstream claims(testing::read_file(folder.file("claims-" + std::to_string(p))));
        for (std::string id; std::getline(claims, id);) ++claimed[id];
    }
    EXPECT_EQ(claimed.size(), static_cast<std::size_t>(items));
    for (const auto& [id, count] : claimed) EXPECT_EQ(count, 1) << id;
}

// A process that claimed an item and died without a word: its item is given back to the next
// claim, which takes it; the item of a claimer that lives stays with it.
TEST_F(DownloadQueueTest, AGoneClaimersItemIsGivenBack) {
    const std::int64_t orphan = add("orphan");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::unique_ptr<DownloadQueue> mine = DownloadQueue::open(path);
        ::_exit(mine && mine->claim_next() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QueueItem left = *queue->item(orphan);
    EXPECT_EQ(left.state, QueueState::running);
    EXPECT_FALSE(claimer_alive(left.claimed_by));
    EXPECT_TRUE(claimer_alive(queue->claimer()));
    EXPECT_FALSE(claimer_alive("not a claimer"));

    const std::unique_ptr<DownloadQueue> living = open();
    const std::int64_t kept = add("kept");
    EXPECT_EQ(living->claim_next()->item, orphan);
    EXPECT_EQ(queue->claim_next()->item, kept);
    EXPECT_FALSE(living->claim_next());
    EXPECT_EQ(queue->item(orphan)->claimed_by, living->claimer());
}

// Network failures wait 5 s, 30 s and 2 min by the queue's clock, then the item fails with its
// reason; a damaged archive and a refused reply are not tried again.
TEST_F(DownloadQueueTest, NetworkFailuresAreRetriedThriceAndOthersNever) {
    const std::int64_t item = add("net");
    const QueueEnd dropped{QueueEvent::network_failure, "/d/net.zip", 50, 100, "dropped"};
    for (const std::int64_t wait : {5, 30, 120}) {
        SCOPED_TRACE(wait);
        ASSERT_EQ(queue->claim_next()->item, item);
        ASSERT_TRUE(queue->record_end(item, dropped));
        EXPECT_EQ(queue->item(item)->state, QueueState::waiting);
        EXPECT_EQ(queue->next_due(), now + wait);
        EXPECT_TRUE(queue->has_work());
        now += wait - 1;
        EXPECT_FALSE(queue->claim_next());
        now += 1;
    }
    ASSERT_EQ(queue->claim_next()->item, item);
    ASSERT_TRUE(queue->record_end(item, dropped));
    const QueueItem failed = *queue->item(item);
    EXPECT_EQ(failed.state, QueueState::failed);
    EXPECT_EQ(failed.attempts, 4);
    EXPECT_EQ(failed.reason, "dropped");
    EXPECT_EQ(failed.bytes, 50);
    now += 3600;
    EXPECT_FALSE(queue->claim_next());
    EXPECT_FALSE(queue->has_work());

    // Resumed, it starts its retries afresh.
    EXPECT_TRUE(queue->resume(item));
    EXPECT_EQ(queue->item(item)->attempts, 0);
    EXPECT_EQ(queue->item(item)->reason, "");

    const struct {
        QueueEvent event;
        QueueState state;
    } final_ends[] = {{QueueEvent::damaged, QueueState::damaged},
                      {QueueEvent::refused, QueueState::failed}};
    for (const auto& end : final_ends) {
        SCOPED_TRACE(queue_state_name(end.state));
        EXPECT_TRUE(queue->resume(item) || queue->item(item)->state == QueueState::waiting);
        ASSERT_EQ(queue->claim_next()->item, item);
        ASSERT_TRUE(queue->record_end(item, {end.event, "/d/x.zip", 1, 1, "why"}));
        EXPECT_EQ(queue->item(item)->state, end.state);
        EXPECT_EQ(queue->item(item)->attempts, 0);
        EXPECT_EQ(queue->item(item)->reason, "why");
        now += 3600;
        EXPECT_FALSE(queue->claim_next());
    }
}

}  // namespace
}  // namespace lorevane::history
