/*
 * Checks that data_size_text picks a unit and prints one decimal, and that percent_of truncates,
 * clamps to 0–100 and gives none without a usable whole.
 */
#include "text/amount_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>

// Sizes and shares as the window's tables, the library and lorevane-cli show them.
namespace lorevane::text {
namespace {

TEST(DataSizeText, TheLargestUnitThatKeepsTheCountAtOrAboveOne) {
    // Worked case: 1536 / 1024 = 1.5 KiB. The 2048 TiB case shows that TiB is the largest unit
    // used.
    const struct {
        double bytes;
        const char* expected;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048576, "1.0 MiB"},
        {1073741824.0 * 3, "3.0 GiB"},
        {1099511627776.0 * 2048, "2048.0 TiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(data_size_text(c.bytes), c.expected) << c.bytes;

    // A locale with a decimal comma changes nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh";
    // Same value as a case above, now formatted under the comma locale, where a locale-following
    // formatter would print 1,5.
    EXPECT_EQ(data_size_text(1536), "1.5 KiB");
    // Restores the process-wide numeric locale, so later tests format with a point.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(PercentOf, TruncatedHeldToTheRangeAndNoneWithoutAWhole) {
    // Half the maximum, so huge * 2 still fits. Multiplying the part by 100 would not fit, yet the
    // case expects 50.
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2;
    const struct {
        std::int64_t part;
        std::optional<std::int64_t> whole;
        std::optional<int> expected;
    } cases[] = {
        {0, 100, 0},          {99, 100, 99},        {1, 3, 33},   {2, 3, 66},
        {100, 100, 100},      {150, 100, 100},      {-5, 100, 0}, {5, std::nullopt, std::nullopt},
        {5, 0, std::nullopt}, {huge, huge * 2, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_of(c.part, c.whole), c.expected)
            << c.part << " of " << c.whole.value_or(-1);
    }
}

}  // namespace
}  // namespace lorevane::text
