#pragma once

#include <functional>

namespace lorevane::site {

// Asked now and then while a page is matched; false abandons the match, which then yields
// nothing. A window lets its pending messages run in it. Empty: every match runs to its end.
using KeepGoing = std::function<bool()>;

}  // namespace lorevane::site
