#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/history.h"

namespace lorevane::download {

// Writes one download's records to the history on a thread of its own, in the order given, so
// that the transfer never waits on the history. A write that another program's lock holds up is
// tried again until `patience` has passed since it first failed; one that fails for good, or
// that the lock still holds up then, is given up with its reason.
class RecordWriter {
  public:
    enum class Kind {
        started,   // the download's first record (History::download_started)
        progress,  // what is known of the server's file and the bytes so far
        ended,     // its last record
    };

    RecordWriter(history::History& history,
                 std::chrono::milliseconds patience = std::chrono::seconds(60));
    // Performs `finish`.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Queues the record. A progress record not yet written gives way to the one after it.
    void write(Kind kind, history::Record record);
    // Queues the record and waits until it is written or given up, or until `longest` has
    // passed: then it stays queued and the caller goes on.
    void write_and_wait(Kind kind, history::Record record, std::chrono::milliseconds longest);

    // Waits until every queued record is written or given up. None when all were written; else
    // why the first that was given up was not written.
    std::optional<std::string> finish();

  private:
    struct Pending {
        Kind kind;
        history::Record record;
    };
    void run();

    history::History& history_;
    const std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    // Records queued and records done with (written or given up) since the start.
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
    bool finishing_ = false;
    std::optional<std::string> given_up_;
    std::thread thread_;
};

}  // namespace lorevane::download
