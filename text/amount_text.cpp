#include "text/amount_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace lorevane::text {

std::string data_size_text(double bytes) {
    constexpr std::array<std::string_view, 5> units = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::array<char, 32> digits{};
    // to_chars, not printf: a locale with a decimal comma must not change the text.
    const auto written = unit == 0 ? std::to_chars(digits.data(), digits.data() + digits.size(),
                                                   std::round(bytes), std::chars_format::fixed, 0)
                                   : std::to_chars(digits.data(), digits.data() + digits.size(),
                                                   bytes, std::chars_format::fixed, 1);
    std::string text(digits.data(), written.ptr);
    text += ' ';
    text += units[unit];
    return text;
}

std::optional<int> percent_of(std::int64_t part, std::optional<std::int64_t> whole) {
    if (!whole || *whole <= 0) return std::nullopt;
    // In floating point: part × 100 overflows 64 bits long before a file could.
    const double share = static_cast<double>(part) * 100.0 / static_cast<double>(*whole);
    return static_cast<int>(std::clamp(std::floor(share), 0.0, 100.0));
}

}  // namespace lorevane::text
