/*
 * Checks the queue item's transition function against a table that names the outcome of every
 * event in every state, and checks that state names read back into states. It also checks the
 * waits between network retries. Each table cell is compared with a string built from the returned
 * Transition, so one mismatch names its event and state.
 */
#include "history/queue_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

// The queue item's state machine: every event in every state, and the waits between retries.
namespace lorevane::history {
namespace {

// All seven states, in the order that each Row's outcome array follows; reordering this list
// without reordering every outcome array would compare cells against the wrong state.
constexpr std::array<QueueState, 7> states = {
    QueueState::waiting,  QueueState::running, QueueState::paused,  QueueState::failed,
    QueueState::complete, QueueState::damaged, QueueState::removing};

// What an event does in each state, in the order of `states`: "-" it does not apply, "x" the
// item leaves the queue, otherwise the state's name.
struct Row {
    QueueEvent event;
    const char* name;
    std::array<const char*, 7> outcome;
};

constexpr Row rows[] = {
    {QueueEvent::claim, "claim", {"running", "-", "-", "-", "-", "-", "-"}},
    {QueueEvent::progress, "progress", {"-", "running", "-", "-", "-", "-", "-"}},
    {QueueEvent::complete, "complete", {"-", "complete", "-", "-", "-", "-", "x"}},
    {QueueEvent::damaged, "damaged", {"-", "damaged", "-", "-", "-", "-", "x"}},
    {QueueEvent::network_failure, "network_failure", {"-", "waiting", "-", "-", "-", "-", "x"}},
    {QueueEvent::network_exhausted, "network_exhausted", {"-", "failed", "-", "-", "-", "-", "x"}},
    {QueueEvent::refused, "refused", {"-", "failed", "-", "-", "-", "-", "x"}},
    {QueueEvent::busy, "busy", {"-", "waiting", "-", "-", "-", "-", "x"}},
    {QueueEvent::pause, "pause", {"paused", "paused", "-", "-", "-", "-", "x"}},
    {QueueEvent::resume, "resume", {"-", "-", "waiting", "waiting", "-", "waiting", "-"}},
    {QueueEvent::requeue, "requeue", {"-", "-", "-", "waiting", "waiting", "waiting", "-"}},
    {QueueEvent::give_back, "give_back", {"-", "waiting", "-", "-", "-", "-", "x"}},
    {QueueEvent::remove, "remove", {"x", "removing", "x", "x", "x", "x", "-"}},
    {QueueEvent::clear, "clear", {"-", "-", "-", "-", "x", "-", "-"}},
};

// Turns a Transition into the table's notation. An event that does not apply must also leave `to`
// equal to `from`, which is checked here as a side expectation. When an event applies, `removes`
// wins over `to`, so a removed item reads "x" whatever `to` holds.
std::string outcome_of(QueueState from, const Transition& transition) {
    if (!transition.applies) {
        EXPECT_EQ(transition.to, from) << "an event that does not apply leaves the state";
        return "-";
    }
    return transition.removes ? "x" : queue_state_name(transition.to);
}

TEST(QueueStateTest, EveryEventInEveryState) {
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Names the event and the state, so a failing cell is found by its row and column.
            SCOPED_TRACE(std::string(row.name) + " in " + queue_state_name(states[i]));
            EXPECT_EQ(outcome_of(states[i], transition(states[i], row.event)), row.outcome[i]);
        }
    }
}

TEST(QueueStateTest, NamesReadBackAndEveryStateHasALabel) {
    for (const QueueState state : states) {
        EXPECT_EQ(queue_state_of(queue_state_name(state)), state);
        EXPECT_FALSE(queue_state_label(state).empty());
    }
    EXPECT_EQ(queue_state_of("partial"), std::nullopt);
    EXPECT_EQ(queue_state_label(QueueState::running), "下载中");
}

TEST(QueueStateTest, ANetworkFailureWaitsFiveSecondsThenThirtyThenTwoMinutesThenFails) {
    using std::chrono::seconds;
    const struct {
        int failures;
        std::optional<seconds> delay;
    } cases[] = {{0, std::nullopt}, {1, seconds(5)},   {2, seconds(30)},
                 {3, seconds(120)}, {4, std::nullopt}, {-1, std::nullopt}};
    // Each failure count maps to a wait: 1 gives 5 s, 2 gives 30 s and 3 gives 120 s. Zero, a
    // negative count and the fourth failure give none, so with network_retries at 3 the fourth
    // failure gets no further wait.
    for (const auto& c : cases) EXPECT_EQ(retry_delay(c.failures), c.delay) << c.failures;
    EXPECT_EQ(network_retries, 3);
}

}  // namespace
}  // namespace lorevane::history
