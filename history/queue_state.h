#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The life of one item of the download queue, as a pure function of its state and what
// happens to it, so that the store, the runner and both front ends follow one set of rules.
namespace lorevane::history {

enum class QueueState { waiting, running, paused, failed, complete, damaged };

// The state's name in the file and in JSON: "waiting", "running", "paused", "failed",
// "complete", "damaged".
const char* queue_state_name(QueueState state);
// The state by its name; none for a name that is not one.
std::optional<QueueState> queue_state_of(std::string_view name);
// What the window and the terminal show for it, UTF-8: 等待, 下载中, 已暂停, 失败, 已完成, 已损坏.
std::string_view queue_state_label(QueueState state);

enum class QueueEvent {
    claim,              // a runner takes the item to download it
    progress,           // bytes arrived
    complete,           // the file is proven whole
    damaged,            // the bytes arrived but the archive is not whole
    network_failure,    // connecting, an idle time-out or a dropped connection, retries left
    network_exhausted,  // the same with every retry spent
    refused,            // a refused reply, a page for the archive, a file that cannot be written
    busy,               // another download holds its file: it waits, with no retry spent
    pause,              // the user, or a runner that ends, stops it with its bytes kept
    resume,             // the user asks for it again
    requeue,            // the novel is queued again after its item ended (重新下载)
    give_back,          // its runner's process is gone
    remove,             // the user takes it off the queue
    clear,              // the user clears the finished items
};

// What an event does to an item in a state.
struct Transition {
    bool applies = false;  // false: the event means nothing there and the item stays as it is
    bool removes = false;  // the item leaves the queue
    QueueState to = QueueState::waiting;
    bool operator==(const Transition&) const = default;
};

Transition transition(QueueState from, QueueEvent event);

// An item whose file another download held is looked at again after this.
constexpr std::chrono::seconds busy_delay{5};

// A network failure is retried this many times before the item fails.
constexpr int network_retries = 3;

// The wait before the next try after `failures` network failures in a row: 5 s, 30 s, 2 min;
// none once the retries are spent.
std::optional<std::chrono::seconds> retry_delay(int failures);

}  // namespace lorevane::history
