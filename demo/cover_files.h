#pragma once

#include <string_view>

namespace lorevane::demo {

// The cover pictures built into the site ("cover-0.png" … "cover-3.png", "cover-0.jpg" …
// "cover-3.jpg"), so that it serves them from any working directory. Empty for other names.
std::string_view embedded_file(std::string_view name);

}  // namespace lorevane::demo
