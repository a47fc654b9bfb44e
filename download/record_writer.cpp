/*
 * Queues one download's history records and writes them in order on a thread of the writer's own.
 * `write` appends under the mutex and wakes the thread; `run` copies the front record, writes it
 * with the mutex released, retries while the history answers busy, then pops it and counts it
 * done. The record being written stays at the front until then, which `write` relies on. `finish`
 * lets the thread drain the queue, joins it, and returns the first reason a record was given up.
 */
#include "download/record_writer.h"

#include <utility>

namespace lorevane::download {
namespace {

// How long to wait before trying a write that the history's lock held up again: the history's
// own busy wait has passed by then.
constexpr std::chrono::milliseconds retry_pause{200};

}  // namespace

RecordWriter::RecordWriter(history::History& history, std::chrono::milliseconds patience)
    : history_(history), patience_(patience), thread_([this] { run(); }) {}

RecordWriter::~RecordWriter() {
    finish();
}

void RecordWriter::write(Kind kind, history::Record record) {
    {
        const std::lock_guard lock(mutex_);
        // The one given way to counts as done: the record after it stands for it.
        if (kind == Kind::progress && queue_.size() > 1 && queue_.back().kind == Kind::progress) {
            queue_.pop_back();
            ++done_;
        }
        queue_.push_back({kind, std::move(record)});
        ++queued_;
    }
    changed_.notify_all();
}

void RecordWriter::write_and_wait(Kind kind, history::Record record,
                                  std::chrono::milliseconds longest) {
    write(kind, std::move(record));
    std::unique_lock lock(mutex_);
    // The count after this write numbers the record: with queued_ at 3, the wait ends once done_
    // reaches 3.
    const std::uint64_t mine = queued_;
    changed_.wait_for(lock, longest, [&] { return done_ >= mine; });
}

std::optional<std::string> RecordWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    return given_up_;
}

void RecordWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        // Empty here only when finishing_ is set, so the thread ends only after every queued
        // record is done.
        if (queue_.empty()) return;
        const Pending next = queue_.front();
        lock.unlock();
        std::optional<std::chrono::steady_clock::time_point> held_since;
        history::Written written;
        for (;;) {
            written = next.kind == Kind::started ? history_.download_started(next.record)
                                                 : history_.download_ended(next.record);
            if (written.outcome != history::Written::Outcome::busy) break;
            const auto now = std::chrono::steady_clock::now();
            if (!held_since) held_since = now;
            // Patience counts from the first busy answer, not from when the record was queued.
            if (now - *held_since >= patience_) break;
            std::this_thread::sleep_for(retry_pause);
        }
        lock.lock();
        queue_.pop_front();
        ++done_;
        changed_.notify_all();
        if (!written && !given_up_) {
            given_up_ = written.outcome == history::Written::Outcome::busy
                            ? "another program kept the history locked (" + written.error + ")"
                            : written.error;
        }
    }
}

}  // namespace lorevane::download
