#pragma once

#include <memory>
#include <string_view>

#include "history/history.h"

namespace lorevane::history {

// The history both front ends share, at its place in the data folder. What it says of itself,
// when it opens and when a read or a write fails later, goes to standard error as
// "<program_name>: <line>", as the programs' other messages do.
std::unique_ptr<History> open_user_history(std::string_view program_name);
// The same history opened when first used (History::open_when_used).
std::unique_ptr<History> open_user_history_when_used(std::string_view program_name);
// The same history opened for the marks of a page only (History::open_to_read).
std::unique_ptr<History> open_user_history_to_read(std::string_view program_name);

}  // namespace lorevane::history
