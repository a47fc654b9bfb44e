/*
 * Exercises the GBK text helpers through tables of cases whose rows name themselves in failure
 * messages. Searches, splits, trims and case folding walk the text a character at a time, so a
 * trail byte that looks like ASCII never matches. Positions given to and returned by the search
 * helpers count from 1, with -1 for no match. Number reading and printing must not depend on the
 * process locale, and conversions between GBK, UTF-8 and other charsets turn what cannot be
 * converted into "?".
 */
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/utf8_text.h"

namespace lorevane::text {
namespace {

// Double-byte characters whose second byte looks like ASCII: "\x81\x5C" ends in a backslash,
// "\x81\x40" in "@", "\x81\x41" in "A".
struct FindCase {
    const char* name;
    std::string text;
    std::string needle;
    // Counts from 1. find reads anything below 1 as 1, as the "start below 1" row shows. find_last
    // takes it as the position a match must end before, with -1 meaning after the whole text.
    long start;
    bool ignore_case;
    // The 1-based position of the match, or -1 when there is none.
    long expected;
};

// Boundaries are judged from the start of the text, not from `start`. In "start on a second byte"
// the scan begins at 2, but the 5C there still belongs to the pair at 1, so the match is the
// backslash at 3. In "\x81\x81\x5C" the first two bytes pair up and leave 5C alone at 3, so the
// backslash matches there but the pair 81 5C at 2 does not.
TEST(GbkTextTest, FindStepsOverDoubleByteCharacters) {
    // An empty needle matches at `start` itself, up to one past the end: 4 in "abc", while 5 finds
    // nothing. With ignore_case only single-byte letters fold. The 41 inside the pair 81 41 never
    // matches 61, and the 6B inside 81 6B is stepped over, so "k" matches the K at 4.
    const FindCase cases[] = {
        {"plain", "hello", "ll", 1, false, 3},
        {"backslash inside a character", "\x81\x5C", "\\", 1, false, -1},
        {"at sign inside a character", "\x81\x40", "@", 1, false, -1},
        {"real backslash after one", "a\x81\x5C\\b", "\\", 1, false, 4},
        {"start on a second byte", "\x81\x5C\\", "\\", 2, false, 3},
        {"run of lead bytes", "\x81\x81\x5C", "\\", 1, false, 3},
        {"pair inside a run", "\x81\x81\x5C", "\x81\x5C", 1, false, -1},
        {"pair after a run", "\x81\x81\x81\x5C", "\x81\x5C", 1, false, 3},
        {"lone lead byte at the end", "a\x81", "\x81", 1, false, 2},
        {"from a start", "abab", "ab", 2, false, 3},
        {"start below 1", "abab", "ab", -4, false, 1},
        {"start past the end", "abc", "c", 5, false, -1},
        {"needle longer than text", "ab", "abc", 1, false, -1},
        {"empty needle", "abc", "", 2, false, 2},
        {"empty needle one past the end", "abc", "", 4, false, 4},
        {"empty needle beyond", "abc", "", 5, false, -1},
        {"case matters", "ABC", "bc", 1, false, -1},
        {"case folded", "xABC", "bc", 1, true, 3},
        {"second byte not folded", "\x81\x41", "\x81\x61", 1, true, -1},
        {"folding steps over pairs", "\x81\x41z", "Z", 1, true, 3},
        {"folded needle", "abc", "B", 1, true, 2},
        {"folded letter inside a pair", "x\x81\x6BK", "k", 1, true, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.text, c.needle, c.start, c.ignore_case), c.expected) << c.name;
    }
}

// find_last reports the rightmost match lying wholly before the position. In "abcabc" a position
// of 6 rules out the match at 4, which ends at 6, leaving 1. In "aaa" the overlapping match at 2
// wins over the one at 1.
TEST(GbkTextTest, FindLastLooksWhollyBeforePosition) {
    const FindCase cases[] = {
        {"whole text", "abcabc", "abc", -1, false, 4},
        {"one past the end", "abcabc", "abc", 7, false, 4},
        {"match must end before", "abcabc", "abc", 6, false, 1},
        {"beyond the end", "abcabc", "abc", 100, false, 4},
        {"position 0", "abc", "a", 0, false, -1},
        {"overlapping", "aaa", "aa", -1, false, 2},
        {"backslash inside a character", "a\\\x81\x5C", "\\", -1, false, 2},
        {"at sign only inside a character", "\x81\x40", "@", -1, false, -1},
        {"case folded", "abCab", "c", -1, true, 3},
        {"missing", "abc", "x", -1, false, -1},
        {"empty needle", "abc", "", 2, false, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_last(c.text, c.needle, c.start, c.ignore_case), c.expected) << c.name;
    }
}

// gbk() turns the UTF-8 literals into GBK bytes so both sides share one encoding; the third
// argument turns on ASCII case folding.
TEST(GbkTextTest, ContainsFindsKeywordsOnlyAtCharacterBoundaries) {
    EXPECT_TRUE(contains(gbk("斗破苍穹"), gbk("苍穹")));
    EXPECT_FALSE(contains("\x81\x40", "@"));
    EXPECT_FALSE(contains("Title", "title"));
    EXPECT_TRUE(contains("Title", "title", true));
}

// Replacement runs left to right without overlap, so "aaa" with "aa" gives "ba". An empty needle
// leaves the text as it is, and matching is case-sensitive.
TEST(GbkTextTest, ReplaceAll) {
    EXPECT_EQ(replace_all("a&nbsp;b&nbsp;", "&nbsp;", ""), "ab");
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("a\x81\x5C\\", "\\", "/"), "a\x81\x5C/");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(replace_all("AbA", "a", "x"), "AbA");
}

// Blanks are ASCII spaces and the two-byte A1 A1 blank. trim_blanks drops them at both ends,
// remove_blanks drops them everywhere, and both keep a tab.
TEST(GbkTextTest, Blanks) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::string removed;
    };
    const Case cases[] = {
        {"  a b  ", "a b", "ab"},
        {"\xA1\xA1x\xA1\xA1y \xA1\xA1", "x\xA1\xA1y", "xy"},
        {"\ta\t", "\ta\t", "\ta\t"},
        {"   ", "", ""},
        {"", "", ""},
        // The A1 A1 here is the second byte of one character and the first of the next.
        {"\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
        // A trailing lone A1 after a character ending in A1 is no full-width blank.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
        EXPECT_EQ(remove_blanks(c.text), c.removed) << c.text;
    }
}

// A trailing separator ends the last piece without starting an empty one, so "a;;b;" gives three
// pieces and ";" gives one empty piece. An empty text gives none, and an empty separator leaves
// the text whole. A backslash inside a double-byte character does not split.
TEST(GbkTextTest, Split) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string separator;
        Pieces expected;
    };
    const Case cases[] = {
        {"a;;b;", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {";", ";", {""}},
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {"a\r\nb\r\n\r\nc", "\r\n", {"a", "b", "", "c"}},
        {"\x81\x5C\\x", "\\", {"\x81\x5C", "x"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, c.separator), c.expected) << c.text;
    }
}

// integer_value skips leading spaces and A1 A1 blanks but not a tab. It needs the sign right
// before the digits, stops at the first character that is not a digit, and clamps values out of
// range to the long long limits. The two-byte rows show full-width digits and signs read as well,
// even mixed with ASCII ones in one number: "3" followed by a two-byte digit gives 34.
TEST(GbkTextTest, IntegerValue) {
    constexpr long long max = std::numeric_limits<long long>::max();
    constexpr long long min = std::numeric_limits<long long>::min();
    struct Case {
        std::string text;
        long long expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+5", 5},
        {"12 34", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"\t7", 0},
        {"\xA1\xA1 7", 7},
        {"\xA3\xB1\xA3\xB2", 12},
        {"\xA3\xAD\xA3\xB3\xA3\xB0", -30},
        {"\xA3\xAB\xA3\xB8", 8},
        {"3\xA3\xB4-", 34},
        {"9223372036854775807", max},
        {"99999999999999999999", max},
        {"-9223372036854775808", min},
        {"-99999999999999999999", min},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer_value(c.text), c.expected) << c.text;
    }
}

// Reading stops where the number does: at a second point ("1.0.8" gives 1) or at an exponent mark
// without digits ("1e" and "1e+" give 1). Out of range, values go to 0 or ±HUGE_VAL. Yet
// "0.0001e309" gives 1e305, so the exponent is applied to the whole mantissa rather than judged
// alone.
TEST(GbkTextTest, NumberValue) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"1.10", 1.1},         {"1.07", 1.07},
        {"1.0.8", 1.0},        {"  2.5x", 2.5},
        {"\xA1\xA1 3", 3.0},   {"-3e2", -300.0},
        {"+7", 7.0},           {"1e", 1.0},
        {"1e+", 1.0},          {".5", 0.5},
        {"5.", 5.0},           {".", 0.0},
        {"abc", 0.0},          {"", 0.0},
        {"1e-400", 0.0},       {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL}, {"0.0001e309", 1e305},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(number_value(c.text), c.expected) << c.text;
    }
    // Versions compare as decimal numbers: "1.10" reads as 1.1, which is above 1.07, and "1.7" is
    // above "1.10".
    EXPECT_GT(number_value("1.10") - number_value("1.07"), 0.0000001);
    EXPECT_GT(number_value("1.7"), number_value("1.10"));
}

// whole_number accepts only plain ASCII digits, with leading zeros allowed. Any sign, even on
// zero, any blank and any trailing text give nothing. Unlike integer_value, which clamps, one past
// INT64_MAX is refused.
TEST(GbkTextTest, WholeNumber) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-0", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1x", std::nullopt},
        {"\xA3\xB1", std::nullopt},  // a full-width digit
    };
    for (const auto& c : cases) EXPECT_EQ(whole_number(c.text), c.expected) << c.text;
}

TEST(GbkTextTest, NumberTextAndDecimal) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1.1, "1.1"},
        {1.08, "1.08"},
        {2.0, "2"},
        {2.5, "2.5"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.3333333333333"},
        {1234567890123456.0, "1.234567890123e+15"},
        {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_text(c.value), c.expected) << c.expected;
    }
    EXPECT_EQ(number_text(number_value("1.10")), "1.1");
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(-5), "-5");
    // The lowest long long has no positive counterpart in the same type, yet it prints in full.
    EXPECT_EQ(decimal(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

// A decimal comma in the process locale must not change how versions are read or written.
// scripts/install-deps.sh generates the locale.
TEST(GbkTextTest, NumbersIgnoreTheLocale) {
    // setlocale returns null when the locale is not installed, and the test stops there instead of
    // running under the C locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh";
    // Both conversions run while the comma locale is in force.
    const double value = number_value("1.25");
    const std::string text = number_text(2.5);
    // The C numeric locale is restored before the checks, so later tests in the process run under
    // it whatever these checks find.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_DOUBLE_EQ(value, 1.25);
    EXPECT_EQ(text, "2.5");
}

// Only ASCII letters fold; bytes of double-byte characters and the letters' neighbours in the
// code table stay as they are.
TEST(GbkTextTest, AsciiCaseFolding) {
    const std::pair<char, char> lower[] = {{'A', 'a'}, {'Z', 'z'},       {'a', 'a'}, {'@', '@'},
                                           {'[', '['}, {'\xC1', '\xC1'}, {'0', '0'}};
    for (const auto& [c, expected] : lower) EXPECT_EQ(ascii_lower(c), expected) << c;
    const std::pair<char, char> upper[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'},
                                           {'`', '`'}, {'{', '{'}, {'\xE1', '\xE1'}};
    for (const auto& [c, expected] : upper) EXPECT_EQ(ascii_upper(c), expected) << c;

    EXPECT_TRUE(equals_ignoring_case("UTF-8", "utf-8"));
    EXPECT_FALSE(equals_ignoring_case("utf-8", "utf-"));
    // 0xC1 and 0xE1 are 0x20 apart, as 'A' and 'a' are, yet they do not compare equal.
    EXPECT_FALSE(equals_ignoring_case("\xC1", "\xE1"));
    EXPECT_TRUE(equals_ignoring_case("", ""));
    // An empty prefix matches, a text shorter than the prefix does not, and the prefix must sit at
    // the very start.
    EXPECT_TRUE(starts_with_ignoring_case("location: /x", "Location: "));
    EXPECT_TRUE(starts_with_ignoring_case("abc", ""));
    EXPECT_FALSE(starts_with_ignoring_case("Loc", "Location"));
    EXPECT_FALSE(starts_with_ignoring_case("Xlocation", "location"));
}

TEST(GbkTextTest, AppendPercentEscaped) {
    std::string out = "a";
    // Every byte is escaped, printable or not, as "%" and two uppercase hex digits, and appended
    // after what out already holds.
    for (const unsigned char byte : {0x00, 0x0A, 0x20, 0x7F, 0xAB, 0xFF}) {
        append_percent_escaped(out, byte);
    }
    EXPECT_EQ(out, "a%00%0A%20%7F%AB%FF");
    // The explicit length keeps the leading NUL byte inside the view; "/" is escaped like any
    // other byte.
    append_percent_escaped(out, std::string_view("\0/\xE4", 3));
    EXPECT_EQ(out, "a%00%0A%20%7F%AB%FF%00%2F%E4");
}

TEST(GbkTextTest, PercentDecoded) {
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    // Hex digits of either case decode. A "%" not followed by two hex digits is kept as it is, so
    // in "%G1%%41" the first two stay and the third starts the escape that gives "A".
    const Case cases[] = {
        {"", ""},
        {"plain.zip", "plain.zip"},
        {"%E9%83%BD%e5%b8%82.zip", "\xE9\x83\xBD\xE5\xB8\x82.zip"},
        {"a%2Fb", "a/b"},
        {"%00x", std::string_view("\0x", 2)},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%G1%%41", "%G1%A"},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_decoded(c.text), c.decoded) << c.text;
    // In a query's values "+" is a blank; in a path it stays.
    EXPECT_EQ(percent_decoded("a+b%2B", true), "a b+");
    EXPECT_EQ(percent_decoded("a+b%2B"), "a+b+");
}

TEST(GbkTextTest, TextBefore) {
    struct Case {
        std::string text;
        std::string marker;
        long from;
        bool ignore_case;
        std::string expected;
    };
    // The result runs from the start of the whole text up to the first marker at or after `from`:
    // from 3 in "a;b;c" skips the ";" at 2 and gives "a;b". A `from` below 1 searches from the
    // start. No marker, or a marker at 1, gives an empty text.
    const Case cases[] = {
        {"name=value", "=", 1, false, "name"},
        {"abc", "x", 1, false, ""},
        {"=abc", "=", 1, false, ""},
        {"a;b;c", ";", 3, false, "a;b"},
        {"a;b;c", ";", 0, false, "a"},
        {"a;b;c", ";", -4, false, "a"},
        {"xYz", "y", 1, true, "x"},
        {"xYz", "y", 1, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_before(c.text, c.marker, c.from, c.ignore_case), c.expected) << c.text;
    }
}

TEST(GbkTextTest, TextBetween) {
    struct Case {
        std::string text;
        std::string start;
        std::string end;
        long from;
        std::string expected;
    };
    // As the first two rows show, the marker held in `quote` matches a double quote in the text.
    const std::string quote = gbk("#引号");
    // An empty result stands for a missing start, a missing end, or nothing between them. A `from`
    // of 2 passes over the "[" at 1, so "[a][b]" gives "b", and 0 is read as 1.
    const Case cases[] = {
        {"a\"b\"c", quote, quote, 1, "b"},
        {"href=\"x.htm\">", "href=" + quote, quote + ">", 1, "x.htm"},
        {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", 1, " a=1"},
        {"Set-Cookie: a=1", "Set-Cookie:", ";", 1, ""},
        {"a=1; path=/", "Set-Cookie:", ";", 1, ""},
        {"[];", "[", "]", 1, ""},
        {"[a][b]", "[", "]", 2, "b"},
        {"[a][b]", "[", "]", 0, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_between(c.text, c.start, c.end, c.from), c.expected) << c.text;
    }
    // The last argument folds case for both markers.
    EXPECT_EQ(text_between("<A>x</a>", "<a>", "</A>", 1, true), "x");
}

TEST(GbkTextTest, TextAfterLast) {
    struct Case {
        std::string text;
        std::string marker;
        long before;
        bool ignore_case;
        std::string expected;
    };
    // Only a marker ending before `before` counts. In "a=b=c" a `before` of 4 rules out the "=" at
    // 4 and returns what follows the one at 2, "b=c"; a `before` of 2 leaves no marker. A marker
    // at the very end gives an empty text.
    const Case cases[] = {
        {"a=b=c", "=", -1, false, "c"},
        {"a=b=c", "=", 4, false, "b=c"},
        {"a=b=c", "=", 2, false, ""},
        {"abc", "x", -1, false, ""},
        {"abc", "c", -1, false, ""},
        {"xABcAbd", "ab", -1, true, "d"},
        {"xABcAbd", "ab", -1, false, ""},
        // 0x81 0x40 is one character whose second byte looks like "@".
        {"a@b\x81@c", "@", -1, false, "b\x81@c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_after_last(c.text, c.marker, c.before, c.ignore_case), c.expected)
            << c.text << " / " << c.marker;
    }
}

TEST(GbkTextTest, RemoveDuplicates) {
    struct Case {
        std::string text;
        std::string separator;
        std::string expected;
    };
    // A separator cuts the text into items, keeps each on first sight, case-sensitively, and joins
    // them again with it. An empty separator works on characters as split_characters cuts them, so
    // a two-byte character or a CR LF pair counts as one.
    const Case cases[] = {
        {"a; b; a; c", "; ", "a; b; c"},
        {"a; A; a", "; ", "a; A"},
        {"", "; ", ""},
        {"abcabd", "", "abcd"},
        {gbk("中文中文a"), "", gbk("中文a")},
        {"\r\n\r\n\r", "", "\r\n\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove_duplicates(c.text, c.separator), c.expected) << c.text;
    }
}

TEST(GbkTextTest, SplitCharacters) {
    using Pieces = std::vector<std::string>;
    // A CR LF pair is one piece while LF CR is two, and a lead byte with nothing after it stands
    // alone.
    EXPECT_EQ(split_characters(gbk("a中\r\nb")), (Pieces{"a", gbk("中"), "\r\n", "b"}));
    EXPECT_EQ(split_characters("a\x81"), (Pieces{"a", "\x81"}));
    EXPECT_EQ(split_characters("\r"), (Pieces{"\r"}));
    EXPECT_EQ(split_characters("\n\r"), (Pieces{"\n", "\r"}));
    EXPECT_EQ(split_characters(""), Pieces{});
}

TEST(GbkTextTest, FindMember) {
    // find_member gives the 1-based index of the first exact match, or -1 when there is none.
    const std::vector<std::string> list = {"a", "b", "a"};
    EXPECT_EQ(find_member(list, "a"), 1);
    EXPECT_EQ(find_member(list, "b"), 2);
    EXPECT_EQ(find_member(list, "A"), -1);
    EXPECT_EQ(find_member({}, ""), -1);
}

TEST(GbkTextTest, ConversionsBetweenGbkAndUtf8) {
    const std::string zhong_wen = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
    EXPECT_EQ(to_utf8(zhong_wen), "中文");
    EXPECT_EQ(to_gbk("中文"), zhong_wen);
    EXPECT_EQ(gbk("a中文b"), "a" + zhong_wen + "b");
    EXPECT_EQ(to_utf8("plain ascii"), "plain ascii");
    EXPECT_EQ(to_gbk(""), "");

    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case to_gbk_cases[] = {
        {"character GBK lacks", "a😀b中", "a?b\xD6\xD0"},
        {"invalid byte", "a\xFFz", "a?z"},
        {"cut sequence inside", "\xE4\xB8z", "?z"},
        {"cut sequence at the end", "a\xE4\xB8", "a?"},
        {"encoded surrogate", "\xED\xA0\x80x", "???x"},
    };
    for (const auto& c : to_gbk_cases) EXPECT_EQ(to_gbk(c.in), c.out) << c.name;

    const Case to_utf8_cases[] = {
        {"lead byte before ASCII", "a\x81 b\xD6\xD0", "a? b中"},
        {"lone lead byte at the end", "ab\xD6", "ab?"},
        {"byte that is never valid", "\xFFx", "?x"},
        {"character outside the code table", "\xA2\xA0x", "?x"},
    };
    for (const auto& c : to_utf8_cases) EXPECT_EQ(to_utf8(c.in), c.out) << c.name;
}

// What to_gbk would turn into "?", found before it does; a "?" of the text itself converts.
// Characters of one to four bytes, before, across and after the eight-byte steps it counts in.
TEST(GbkTextTest, Utf8LengthCountsCharacters) {
    const struct {
        const char* name;
        std::string text;
        std::size_t characters;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII of seven", "abcdefg", 7},
        {"ASCII of seventeen", "abcdefghijklmnopq", 17},
        {"hanzi across a step", "ab中文字符串", 7},
        {"two, three and four bytes", "é中𠀀é中𠀀x", 7},
        {"a stray continuation byte belongs to the character before",
         "a\x80"
         "b中",
         3},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_length(c.text), c.characters) << c.name;
}

TEST(GbkTextTest, FirstNotInGbk) {
    struct Case {
        const char* name;
        std::string in;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"ASCII with a question mark", "Nova?", std::nullopt},
        {"Chinese and a middle dot", "都市·娱乐 星槎", std::nullopt},
        {"emoji", "a😀b", "😀"},
        {"Hangul after Chinese", "中한", "한"},
        {"the first of two", "星한😀", "한"},
        {"invalid byte", "a\xFFz", "\xFF"},
        {"sequence cut short", "中\xE4\xB8z", "\xE4\xB8"},
        {"encoded surrogate", "\xED\xA0\x80", "\xED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_not_in_gbk(c.in), c.found) << c.name;
        // As a cross-check, to_gbk adds a "?" the input lacked exactly in the rows where
        // first_not_in_gbk finds something.
        EXPECT_EQ(
            to_gbk(c.in).find('?') != std::string::npos && c.in.find('?') == std::string::npos,
            c.found.has_value())
            << c.name;
    }
}

TEST(GbkTextTest, LongTextSurvivesAnInvalidSequence) {
    // An invalid first byte and a lone lead byte at the end bracket 80,000 bytes of pairs, so
    // trouble at either end must not cost the long middle.
    std::string gbk_text = "\xFF";
    std::string utf8_text = "?";
    for (int i = 0; i < 40000; ++i) {
        gbk_text += "\xD6\xD0";
        utf8_text += "中";
    }
    gbk_text += "\x81";
    utf8_text += "?";
    // Compared as booleans: a failure would otherwise print 120 KB.
    EXPECT_TRUE(to_utf8(gbk_text) == utf8_text);
    // utf8_text begins and ends with "?", which converts as itself. So the expected GBK is
    // gbk_text without its first and last bytes, placed between two "?".
    EXPECT_TRUE(to_gbk(utf8_text) == "?" + gbk_text.substr(1, gbk_text.size() - 2) + "?");
}

TEST(GbkTextTest, CharsetToGbk) {
    const std::string zhong_wen = "\xD6\xD0\xCE\xC4";
    struct Case {
        const char* from;
        std::string in;
        std::string out;
    };
    // Charset names match in any case, and a byte with no GBK counterpart becomes "?" whatever the
    // source charset.
    const Case cases[] = {
        {"utf-8", "中文", zhong_wen},
        {"UTF-8", "x\xFF中文", "x?" + zhong_wen},
        {"big5", "\xA4\xA4\xA4\xE5", zhong_wen},
        {"big5", "\xA4\xA4\x80xyz", "\xD6\xD0?xyz"},
        {"GBK", zhong_wen + "\x81 ", zhong_wen + "? "},
        // Pages labelled gb2312 are written in GBK.
        {"gb2312", "\x81\x40", "\x81\x40"},
        {"iso-8859-1", "caf\xE9 \xA9", "caf\xA8\xA6 ?"},
    };
    for (const auto& c : cases) {
        // out starts as "old" so that a success is seen to replace it rather than append to it.
        std::string out = "old";
        EXPECT_TRUE(charset_to_gbk(c.in, c.from, out)) << c.from;
        EXPECT_EQ(out, c.out) << c.from;
    }

    // An unknown or empty name, or one with a suffix after the charset, returns false and leaves
    // out untouched.
    for (const char* unknown : {"no-such-charset", "", "utf-8//IGNORE"}) {
        std::string out = "old";
        EXPECT_FALSE(charset_to_gbk("abc", unknown, out)) << unknown;
        EXPECT_EQ(out, "old") << unknown;
    }
}

// A long UTF-8 text converted a piece at a time comes out as it does in one go, wherever a piece
// ends: after a whole character, inside one, or inside a sequence cut short.
TEST(GbkText, LongUtf8ConvertsInPiecesAsInOneGo) {
    constexpr std::size_t piece = 1024 * 1024;
    for (std::size_t shift = 0; shift < 8; ++shift) {
        // Shifting the filler by 0 to 7 bytes moves where the 1 MiB piece boundary falls around
        // the start of the mixed run that follows. The run holds a three-byte character, a
        // sequence cut after two bytes, another three-byte character, a four-byte one, a stray
        // continuation byte and an ASCII letter.
        std::string utf8(piece - 4 + shift, 'a');
        utf8 += "中\xE6\x96文\xF0\x9F\x98\x80\x80x";
        utf8 += std::string(piece, 'b') + "尾";
        std::string out;
        int pieces = 1;
        // The count starts at 1, so the expected 3 means the callback runs twice over this text of
        // just over 2 MiB.
        ASSERT_TRUE(charset_to_gbk(utf8, "utf-8", out, [&pieces] { ++pieces; })) << shift;
        EXPECT_EQ(pieces, 3) << shift;
        // The pieces must join to exactly what one call of to_gbk makes, so nothing is split, lost
        // or doubled at a boundary.
        EXPECT_EQ(out, to_gbk(utf8)) << shift;
    }
}

}  // namespace
}  // namespace lorevane::text
