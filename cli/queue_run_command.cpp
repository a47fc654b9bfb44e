/*
 * Implements `queue run`. It resumes paused items, then starts a QueueRunner whose threads push
 * events into a locked buffer. The command thread drains that buffer every look_every until the
 * runner reports idle. Events feed either live progress lines on a terminal or one JSON line per
 * finished item. The first stop signal pauses all work; the loop then runs on until the runner is
 * idle, and the command exits as interrupted.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "history/record_status.h"
#include "queue/queue_runner.h"
#include "settings/user_folders.h"
#include "stop_signal.h"
#include "text/amount_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

using history::QueueItem;
using history::QueueState;
using queue::RunnerEvent;

// How often the command looks at its runner's events and at Ctrl-C.
constexpr std::chrono::milliseconds look_every{200};

// The runner's events, from its threads to the command's.
class Events {
  public:
    // The sink captures this, so Events must outlive the runner; run_queue declares it first, so
    // it is destroyed after.
    queue::EventSink sink() {
        return [this](const RunnerEvent& event) {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    std::vector<RunnerEvent> take() {
        const std::lock_guard lock(mutex_);
        // The whole batch is swapped out under the lock, so runner threads wait only for a move
        // and never for printing.
        return std::exchange(events_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<RunnerEvent> events_;
};

std::string progress_line(const QueueItem& item) {
    std::string line = std::string(history::queue_state_label(item.state)) + "  " +
                       text::to_utf8(item.novel.title) + "  " +
                       text::data_size_text(static_cast<double>(item.bytes));
    // The size and percent appear only when percent_of gives a value, for example when the full
    // size is known.
    if (const std::optional<int> percent = text::percent_of(item.bytes, item.full_size)) {
        line += " / " + text::data_size_text(static_cast<double>(*item.full_size)) + "  " +
                std::to_string(*percent) + "%";
    }
    return line;
}

std::string end_line(const QueueItem& item) {
    // A failure shows its reason; otherwise the file's path is shown.
    const std::string why = item.reason.empty() ? item.path : item.reason;
    return std::string(history::queue_state_label(item.state)) + "  " +
           text::to_utf8(item.novel.title) + "  " + text::to_utf8(why);
}

// On a terminal: a line per running item on standard error, redrawn in place, with the lines
// of the items that ended above them.
class ProgressLines {
  public:
    // An existing line is replaced in place, so running lines keep the order in which their items
    // first appeared.
    void update(const QueueItem& item) {
        for (auto& [number, line] : running_) {
            if (number == item.item) {
                line = progress_line(item);
                return;
            }
        }
        running_.emplace_back(item.item, progress_line(item));
    }
    void end(const QueueItem& item) {
        // The item leaves the running lines, and its final line waits in ended_ for the next draw.
        std::erase_if(running_, [&](const auto& running) { return running.first == item.item; });
        ended_.push_back(end_line(item));
    }
    void draw() {
        // Moves the cursor up over only the running lines of the last draw; ended lines already
        // printed stay above and scroll away.
        if (drawn_ > 0) std::fprintf(stderr, "\033[%dA", drawn_);
        for (const std::string& line : ended_) std::fprintf(stderr, "\r\033[K%s\n", line.c_str());
        for (const auto& running : running_)
            std::fprintf(stderr, "\r\033[K%s\n", running.second.c_str());
        // Clears below the cursor, removing leftover lines when fewer items run now than before.
        std::fprintf(stderr, "\033[J");
        std::fflush(stderr);
        ended_.clear();
        // Only running lines are counted, since ended lines are printed once and never redrawn.
        drawn_ = static_cast<int>(running_.size());
    }

  private:
    std::vector<std::pair<std::int64_t, std::string>> running_;
    std::vector<std::string> ended_;
    int drawn_ = 0;
};

// The JSON line of an item that ended, as `download` prints one per file.
void print_end(Context& context, const QueueItem& item) {
    std::string sha256;
    bool encrypted = false;
    // The hash and encryption flag come from the history record, and only for a complete item;
    // other states print null and false.
    if (item.state == QueueState::complete) {
        if (const std::optional<history::Record> record =
                context.history().record(item.novel.site, item.novel.id)) {
            sha256 = record->sha256;
            encrypted = history::noted_encrypted(*record);
        }
    }
    const auto or_null = [](const std::string& value) {
        return value.empty() ? nlohmann::json(nullptr) : nlohmann::json(value);
    };
    const nlohmann::json line = {
        {"id", text::to_utf8(item.novel.id)},
        {"title", text::to_utf8(item.novel.title)},
        {"state", history::queue_state_name(item.state)},
        {"file", or_null(text::to_utf8(item.path))},
        {"bytes", item.bytes},
        {"full_size", item.full_size ? nlohmann::json(*item.full_size) : nlohmann::json(nullptr)},
        {"sha256", or_null(sha256)},
        {"encrypted", encrypted},
        {"reason", or_null(text::to_utf8(item.reason))}};
    // The replace handler keeps an invalid UTF-8 byte in a title or path from throwing in dump.
    std::printf("%s\n",
                line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // Flushed line by line, so a script reading a pipe sees each end as it happens.
    std::fflush(stdout);
}

// Any state other than waiting or running counts as an end, paused included.
bool finished(QueueState state) {
    return state != QueueState::waiting && state != QueueState::running;
}

int run_queue(Context& context, std::optional<int> jobs) {
    history::DownloadQueue* queue = context.queue();
    if (queue == nullptr) return failed;
    // A run from the command line asks for the whole queue: what was paused goes on too.
    for (const QueueItem& item : queue->items().value_or(std::vector<QueueItem>()))
        if (item.state == QueueState::paused) queue->resume(item.item);

    queue::RunnerOptions options;
    options.history_path = settings::history_path();
    options.jobs = jobs;
    options.diagnostics = [](const std::string& line) {
        std::fprintf(stderr, "lorevane-cli: %s\n", line.c_str());
    };
    Events events;
    queue::QueueRunner runner(std::move(options), events.sink());
    // An unusable runner fails the command before anything is drawn or printed.
    if (!runner.usable()) return failed;
    // Live lines only when stderr is a terminal and JSON is not wanted; otherwise each end prints
    // one JSON line.
    const bool terminal = !context.options.json && ::isatty(STDERR_FILENO) != 0;
    ProgressLines lines;
    int worst = success;
    bool stopping = false;
    // Events are drained after every wait, including the wait that finds the runner idle, so the
    // last ends are never lost.
    for (bool idle = false; !idle;) {
        idle = runner.wait_idle(look_every);
        // The first signal pauses every item once, and the loop keeps running so the runner can
        // bring its transfers to a stop.
        if (stop_signal() && !stopping) {
            stopping = true;
            runner.pause_all();
        }
        for (const RunnerEvent& event : events.take()) {
            const QueueItem& item = event.item;
            // Progress events, and end events whose state is still waiting or running, only
            // refresh the item's line.
            if (event.kind != RunnerEvent::Kind::ended || !finished(item.state)) {
                if (terminal) lines.update(item);
                continue;
            }
            // worst can only move to failed, so one failed or damaged item sets the exit code
            // whatever ends later.
            if (item.state == QueueState::failed || item.state == QueueState::damaged)
                worst = failed;
            if (terminal)
                lines.end(item);
            else
                print_end(context, item);
        }
        if (terminal) lines.draw();
    }
    // Any stop returns interrupted, even if every item had already finished.
    if (stopping) {
        std::fprintf(stderr, "lorevane-cli: stopped by SIG%s; what ran is paused with its bytes\n",
                     sigabbrev_np(stop_signal()));
        return interrupted;
    }
    return worst;
}

}  // namespace

Command queue_run_command() {
    auto jobs = std::make_shared<std::optional<int>>();
    return {"run", "Download the queue until nothing is left to do, alongside other runners",
            [jobs](CLI::App& command) {
                command.add_option("--jobs", *jobs,
                                   "How many at once, 1 to 4 (default: the window's 同时下载)");
            },
            [jobs](Context& context) -> int {
                using history::DownloadQueue;
                // An unset --jobs skips the check and is passed on as none; a set value outside
                // the queue's limits is bad use before any runner starts.
                if (*jobs && (**jobs < DownloadQueue::min_jobs || **jobs > DownloadQueue::max_jobs))
                    return report_bad_use(
                        "--jobs wants " + std::to_string(DownloadQueue::min_jobs) + " to " +
                        std::to_string(DownloadQueue::max_jobs) + ": " + std::to_string(**jobs));
                return run_queue(context, *jobs);
            }};
}

}  // namespace lorevane::cli
