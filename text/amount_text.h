#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Sizes and shares as every front end shows them, whatever the process locale.
namespace lorevane::text {

// A byte count in the largest binary unit that keeps it at or above 1, with one decimal from KiB
// on: "512 B", "1.5 KiB", "3.0 MiB".
std::string data_size_text(double bytes);

// `part` of `whole` in whole percent, truncated and held to 0-100; none while the whole is not
// known or not above 0.
std::optional<int> percent_of(std::int64_t part, std::optional<std::int64_t> whole);

}  // namespace lorevane::text
