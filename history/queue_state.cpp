/*
 * Names each queue state for storage and for display, finds a state by its stored name, and
 * decides what each event does to an item in a given state. `transition` depends only on its two
 * arguments. Most events apply only to a running item. Any pair of state and event not handled
 * returns `applies` false with the state unchanged, so callers can test `applies` before they
 * write anything. `retry_delay` turns a run of network failures into the wait before the next try.
 */
#include "history/queue_state.h"

#include <array>

namespace lorevane::history {
namespace {

// Every state, so that `queue_state_of` can find a name by trying each one. A state added to the
// enum but not here could be written by name yet never read back.
constexpr std::array<QueueState, 6> queue_states = {QueueState::waiting,  QueueState::running,
                                                    QueueState::paused,   QueueState::failed,
                                                    QueueState::complete, QueueState::damaged};

// Sized by `network_retries`, so there must be exactly that many delays. `retry_delay` indexes it
// with failures - 1.
constexpr std::array<std::chrono::seconds, network_retries> retry_delays = {
    std::chrono::seconds(5), std::chrono::seconds(30), std::chrono::minutes(2)};

// A transition that applies and keeps the item on the queue.
Transition to(QueueState state) {
    return {true, false, state};
}

}  // namespace

const char* queue_state_name(QueueState state) {
    switch (state) {
        case QueueState::waiting:
            return "waiting";
        case QueueState::running:
            return "running";
        case QueueState::paused:
            return "paused";
        case QueueState::failed:
            return "failed";
        case QueueState::complete:
            return "complete";
        case QueueState::damaged:
            return "damaged";
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer;
    // it is named as waiting.
    return "waiting";
}

// An exact, case-sensitive match: "Running", an empty name or an unknown name all give none.
std::optional<QueueState> queue_state_of(std::string_view name) {
    for (const QueueState state : queue_states)
        if (name == queue_state_name(state)) return state;
    return std::nullopt;
}

std::string_view queue_state_label(QueueState state) {
    switch (state) {
        case QueueState::waiting:
            return "等待";
        case QueueState::running:
            return "下载中";
        case QueueState::paused:
            return "已暂停";
        case QueueState::failed:
            return "失败";
        case QueueState::complete:
            return "已完成";
        case QueueState::damaged:
            return "已损坏";
    }
    return "等待";
}

// For example, pause on a waiting item gives {true, false, paused}, while pause on a failed item
// gives {false, false, failed}.
Transition transition(QueueState from, QueueEvent event) {
    const bool running = from == QueueState::running;
    switch (event) {
        case QueueEvent::claim:
            if (from == QueueState::waiting) return to(QueueState::running);
            break;
        case QueueEvent::progress:
            // The state stays running, but `applies` is true, which tells the caller that the
            // event was accepted.
            if (running) return to(QueueState::running);
            break;
        case QueueEvent::complete:
            if (running) return to(QueueState::complete);
            break;
        case QueueEvent::damaged:
            if (running) return to(QueueState::damaged);
            break;
        case QueueEvent::network_failure:
        case QueueEvent::busy:
        case QueueEvent::give_back:
            // All three send the item back to waiting. Counting retries and waiting `busy_delay`
            // are left to the caller.
            if (running) return to(QueueState::waiting);
            break;
        case QueueEvent::network_exhausted:
        case QueueEvent::refused:
            if (running) return to(QueueState::failed);
            break;
        case QueueEvent::pause:
            if (running || from == QueueState::waiting) return to(QueueState::paused);
            break;
        // A failed or damaged item is tried again from the start of its retries; a damaged
        // file was moved aside, so the next try writes a new one.
        case QueueEvent::resume:
            if (from == QueueState::paused || from == QueueState::failed ||
                from == QueueState::damaged)
                return to(QueueState::waiting);
            break;
        case QueueEvent::requeue:
            if (from == QueueState::failed || from == QueueState::complete ||
                from == QueueState::damaged)
                return to(QueueState::waiting);
            break;
        // A running item is paused by its runner first: its transfer must end before the item
        // that names its file goes.
        case QueueEvent::remove:
            // Gives `removes` true with `to` left as the current state. A running item gets
            // `applies` false instead.
            if (!running) return {true, true, from};
            break;
        case QueueEvent::clear:
            if (from == QueueState::complete) return {true, true, from};
            break;
    }
    return {false, false, from};
}

// Failures from 1 to 3 give 5 s, 30 s and 2 min. For example, failures = 2 reads index 1 and gives
// 30 s. Zero, negative counts and 4 or more give none.
std::optional<std::chrono::seconds> retry_delay(int failures) {
    if (failures < 1 || failures > network_retries) return std::nullopt;
    return retry_delays[static_cast<std::size_t>(failures - 1)];
}

}  // namespace lorevane::history
