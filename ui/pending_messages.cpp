/*
 * Holds one process-wide hook in a function-local static and runs it only when one is set.
 */
#include "ui/pending_messages.h"

#include <utility>

namespace lorevane::ui {
namespace {

std::function<void()>& hook_slot() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

// A later call replaces the hook; an empty function turns processing back into nothing.
void set_pending_messages_hook(std::function<void()> hook) { hook_slot() = std::move(hook); }

void process_pending_messages() {
    if (auto& hook = hook_slot()) hook();
}

}  // namespace lorevane::ui
