#pragma once

#include <functional>

// Long work (page fetches, list filling, downloads) lets queued window events run at fixed
// points. The application installs the hook at start-up; without one, processing does nothing,
// so the core runs unchanged in tests and tools that have no windows.
namespace lorevane::ui {

void set_pending_messages_hook(std::function<void()> hook);
void process_pending_messages();

}  // namespace lorevane::ui
