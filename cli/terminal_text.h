#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text laid out for a terminal.
namespace lorevane::cli {

// The cells `text` takes on a terminal: two for a wide East Asian character, one for any other.
std::size_t display_width(std::string_view text);

// `text` followed by blanks up to `width` cells (nothing added when it is as wide or wider).
std::string padded(std::string_view text, std::size_t width);

}  // namespace lorevane::cli
