/*
 * Decides whether a line of a book's text is a chapter or volume heading, and finds headings run
 * into longer lines. A HeadingMatcher holds either the built-in table of PCRE2 patterns plus the
 * inside pattern, or one user pattern. Each is compiled once into a Pattern that carries its own
 * match data. match trims the line and rejects long ones; it then either runs the user pattern
 * over the whole line, or prefilters the line and tries the table's rules in order. The captured
 * numeral goes through numeral_value, which reads Arabic digits and Chinese numerals into one
 * number.
 */
#include "books/heading_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

// The digit runs are capped at nine Arabic and twelve Chinese characters, the same limits
// numeral_value holds to, so a matched number is one it can read.
#define LOREVANE_NUMERAL                                                                                                    \
    "(?<number>[0-9０-９]{1,9}|[零〇一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]{1," \
    "12})"
// Before 第: a book's title in brackets, a volume's mark (上卷), or a word followed by a blank
// (the volume's own heading, a book's title).
#define LOREVANE_PREFIX                                                                       \
    "(?:(?<prefix>《[^》]{1,30}》|【[^】]{1,30}】|[上中下前后终]?[卷部集篇]|" \
    "[^\\s，。；、！？：:]{1,20}?(?=\\s))\\s*)?"

// A chapter first: "第一卷 第一章" is a chapter whose prefix opens a volume. The marks are not
// taken where they begin a common word (回合, 节课, 部分, 部门, 部队, 集团).
const std::vector<HeadingRule> rules = {
    {"chapter", Level::chapter,
     "^" LOREVANE_PREFIX "第\\s*" LOREVANE_NUMERAL "\\s*[章回节话幕](?![合课])(?<title>.*)$"},
    {"volume", Level::volume,
     "^" LOREVANE_PREFIX "第\\s*" LOREVANE_NUMERAL "\\s*[卷部集篇](?![分门队团])(?<title>.*)$"},
    {"unnumbered", Level::chapter,
     "^(?<mark>序章|序言|前言|引子|楔子|尾声|后记|番外篇?|终章|附录|序)"
     "(?<title>(?:[\\s:：·.．、—\\-]|[0-9０-９一二三四五六七八九十]).*|)$"},
};

// Headings inside a line that never breaks: after a blank, a sentence's end or the start, and
// up to the next blank.
constexpr const char* inside_pattern =
    "(?:^|(?<=[\\s。！？”」』]))第\\s*" LOREVANE_NUMERAL
    "\\s*[卷部集篇章回节话幕](?![合课分门队团])(?:[ 　]?[^\\s，。；、！？：“”]{1,20})?";

#undef LOREVANE_NUMERAL
#undef LOREVANE_PREFIX

// A trimmed line longer than this many characters is never a heading; match first compares bytes
// against four times it, before counting characters.
constexpr std::size_t longest_heading = 40;  // characters

// Deleters that let unique_ptr release PCRE2's compiled code and match data.
struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One compiled pattern and the match data its matches fill.
class Pattern {
  public:
    // Compiles with UTF and Unicode properties, so \s and the character classes work on code
    // points. On failure it fills `error` with PCRE2's message and offset and returns nothing. The
    // match data is sized from the pattern, so it has room for every group.
    static std::optional<Pattern> compile(std::string_view pattern, std::string& error) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        std::unique_ptr<pcre2_code, CodeFree> compiled(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP, &code, &offset, nullptr));
        if (!compiled) {
            // PCRE2 writes a terminated message, cut to fit, into this buffer.
            std::array<PCRE2_UCHAR, 256> words{};
            pcre2_get_error_message(code, words.data(), words.size());
            error = reinterpret_cast<const char*>(words.data());
            error += " at offset " + std::to_string(offset);
            return std::nullopt;
        }
        // Without JIT the interpreter runs the same patterns, only slower.
        pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
        std::unique_ptr<pcre2_match_data, MatchDataFree> data(
            pcre2_match_data_create_from_pattern(compiled.get(), nullptr));
        if (!data) {
            error = "out of memory";
            return std::nullopt;
        }
        return Pattern(std::move(compiled), std::move(data));
    }

    // Whether the pattern matches `subject` (well-formed UTF-8) from `start`.
    bool match(std::string_view subject, std::size_t start = 0, std::uint32_t options = 0) const {
        // The subject's UTF-8 is not checked, so invalid input or a start inside a character is
        // the caller's to avoid. The result fills this Pattern's single match data, which group
        // and bounds read afterwards, so those calls describe whichever match ran last.
        return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                           subject.size(), start, options | PCRE2_NO_UTF_CHECK, data_.get(),
                           nullptr) > 0;
    }

    // The last match, or its named or numbered group; empty for a group that did not take part.
    std::string_view group(std::string_view subject, int number) const {
        // Negative numbers, which come from names the pattern lacks, and numbers past the ovector
        // both give empty.
        if (number < 0 ||
            static_cast<std::uint32_t>(number) >= pcre2_get_ovector_count(data_.get()))
            return {};
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
        const PCRE2_SIZE begin = ovector[2 * number];
        const PCRE2_SIZE end = ovector[2 * number + 1];
        // PCRE2_UNSET marks a group that did not take part; an end before its begin is also
        // treated as no text.
        if (begin == PCRE2_UNSET || end < begin) return {};
        return subject.substr(begin, end - begin);
    }
    std::string_view group(std::string_view subject, const char* name) const {
        return group(subject, group_number(name));
    }
    // The whole match's byte offsets, begin and end, from the last successful match.
    std::pair<std::size_t, std::size_t> bounds() const {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
        return {ovector[0], ovector[1]};
    }
    int group_number(const char* name) const {
        return pcre2_substring_number_from_name(code_.get(), reinterpret_cast<PCRE2_SPTR>(name));
    }
    // Capture groups in the pattern, not counting the whole match; match uses it to see whether a
    // group 1 exists.
    int group_count() const {
        std::uint32_t count = 0;
        pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &count);
        return static_cast<int>(count);
    }

  private:
    Pattern(std::unique_ptr<pcre2_code, CodeFree> code,
            std::unique_ptr<pcre2_match_data, MatchDataFree> data)
        : code_(std::move(code)), data_(std::move(data)) {}

    std::unique_ptr<pcre2_code, CodeFree> code_;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
};

// One numeral character and its value, used for digits and, in units, for multipliers.
struct Digit {
    std::string_view character;
    int value;
};
// Looked up before units, each entry's UTF-8 bytes compared with starts_with.
constexpr std::array<Digit, 21> digits = {
    {{"零", 0}, {"〇", 0}, {"一", 1}, {"壹", 1}, {"二", 2}, {"两", 2}, {"贰", 2},
     {"三", 3}, {"叁", 3}, {"四", 4}, {"肆", 4}, {"五", 5}, {"伍", 5}, {"六", 6},
     {"陆", 6}, {"七", 7}, {"柒", 7}, {"八", 8}, {"捌", 8}, {"九", 9}, {"玖", 9}}};
constexpr std::array<Digit, 7> units = {
    {{"十", 10}, {"拾", 10}, {"百", 100}, {"佰", 100}, {"千", 1000}, {"仟", 1000}, {"万", 10000}}};

// A line ending in one of these punctuation marks continues a sentence and is never taken for a
// heading.
bool ends_as_clause(std::string_view line) {
    for (const std::string_view end : {"。", "，", "；", "、", ",", ";"}) {
        if (line.ends_with(end)) return true;
    }
    return false;
}

// True when any mark occurs anywhere in text, by plain byte search.
bool holds_any(std::string_view text, std::initializer_list<std::string_view> marks) {
    for (const std::string_view mark : marks) {
        if (text.find(mark) != std::string_view::npos) return true;
    }
    return false;
}

// What follows the mark without a separator and reads on as a clause is a sentence that begins
// with an ordinal: 第一回到家，他…; a full stop inside is never in a heading.
bool reads_as_sentence(std::string_view title) {
    // After 第三章, the title " 风起，云涌" starts with a blank, so it stays a heading despite its comma;
    // an empty title counts as separated too.
    if (holds_any(title, {"。", "；"})) return true;
    const bool separated =
        title.empty() || title.front() == ' ' || title.front() == '\t' || title.starts_with("　") ||
        title.starts_with("：") || title.starts_with(":") || title.starts_with("、") ||
        title.starts_with("·") || title.starts_with("．") || title.starts_with(".") ||
        title.starts_with("-") || title.starts_with("—");
    return !separated && holds_any(title, {"，", "！", "？", ","});
}

// Lines that cannot be headings by the table's rules, without running them: most body lines.
bool may_be_ruled_heading(std::string_view line) {
    // Every table pattern either contains 第 or starts with one of these marks, so other lines skip
    // the regex engine; 序 also covers 序章 and 序言.
    if (line.find("第") != std::string_view::npos) return true;
    for (const std::string_view start :
         {"序", "前言", "引子", "楔子", "尾声", "后记", "番外", "终章", "附录"}) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

}  // namespace

// The default constructor fills rules and inside; from_pattern fills only custom and its source.
// Whether custom is set decides which path match and find_inside take.
struct HeadingMatcher::Compiled {
    std::vector<std::pair<const HeadingRule*, Pattern>> rules;
    std::optional<Pattern> inside;
    std::optional<Pattern> custom;
    std::string custom_pattern;
};

// The table the default matcher compiles, in the order its rules are tried.
const std::vector<HeadingRule>& heading_rules() {
    return rules;
}

// Reads a matched numeral into a number. Nothing is returned when the numeral is empty, mixes
// Arabic with Chinese, holds an unknown character or is too long.
std::optional<long> numeral_value(std::string_view numeral) {
    if (numeral.empty()) return std::nullopt;
    // Arabic, half- or full-width.
    {
        long value = 0;
        std::size_t count = 0;
        std::string_view rest = numeral;
        // An ASCII digit takes one byte; a full-width one takes three, with its last byte's offset
        // from 0x90 as its value. More than nine digits give nothing, which keeps value in range.
        while (!rest.empty()) {
            if (rest.front() >= '0' && rest.front() <= '9') {
                value = value * 10 + (rest.front() - '0');
                rest.remove_prefix(1);
            } else if (rest.size() >= 3 && rest.starts_with("\xEF\xBC") &&
                       static_cast<unsigned char>(rest[2]) >= 0x90 &&
                       static_cast<unsigned char>(rest[2]) <= 0x99) {
                value = value * 10 + (static_cast<unsigned char>(rest[2]) - 0x90);
                rest.remove_prefix(3);
            } else {
                break;
            }
            if (++count > 9) return std::nullopt;
        }
        // A numeral that began with Arabic digits but holds anything else is rejected; one with no
        // Arabic digit falls through to the Chinese reading.
        if (rest.empty()) return value;
        if (count > 0) return std::nullopt;
    }
    // Chinese: read into digits and units first.
    std::vector<int> values;  // a digit 0-9, or a unit as its negative power of ten
    // Each step takes the first listed character that the rest starts with; more than twelve
    // readings give nothing.
    for (std::string_view rest = numeral; !rest.empty();) {
        bool known = false;
        for (const Digit& digit : digits) {
            if (rest.starts_with(digit.character)) {
                values.push_back(digit.value);
                rest.remove_prefix(digit.character.size());
                known = true;
                break;
            }
        }
        if (known) continue;
        for (const Digit& unit : units) {
            if (rest.starts_with(unit.character)) {
                values.push_back(-unit.value);
                rest.remove_prefix(unit.character.size());
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
        if (values.size() > 12) return std::nullopt;
    }
    const bool has_unit = std::ranges::any_of(values, [](int v) { return v < 0; });
    if (!has_unit) {
        // Digit by digit: 一零零 is 100, 二〇二四 is 2024.
        if (values.size() > 9) return std::nullopt;
        long value = 0;
        for (const int v : values) value = value * 10 + v;
        return value;
    }
    // For example, 一百二十三 reads as 1, -100, 2, -10, 3: section becomes 100, then 120, and the
    // pending 3 ends it at 123.
    long total = 0;
    long section = 0;
    long digit = -1;  // none pending
    for (const int v : values) {
        if (v >= 0) {
            // A later digit replaces a pending one, so 一百零五 drops the 零 and gives 105.
            digit = v;
            continue;
        }
        // With 十五, no digit is pending before 十, so section gets 1 × 10, and the pending 5 makes
        // 15.
        const long unit = -v;
        if (unit == 10000) {
            // 万 closes everything read so far: 三万 gives (0 + 0 + 3) × 10000 = 30000, and 一万二千 goes
            // on to 10000 + 2000 = 12000.
            total = (total + section + std::max(digit, 0L)) * 10000;
            section = 0;
        } else {
            // 十 alone is ten; 零 before a unit is no digit.
            section += (digit <= 0 ? (unit == 10 && digit < 0 ? 1 : 0) : digit) * unit;
        }
        digit = -1;
    }
    // Whatever digit is still pending is the ones place.
    return total + section + std::max(digit, 0L);
}

// Strips ASCII blanks, CR, ideographic and no-break spaces from both ends, and byte order marks
// from the front only.
std::string_view trim_line(std::string_view line) {
    const auto blank_at_front = [](std::string_view text) -> std::size_t {
        if (text.empty()) return 0;
        if (text.front() == ' ' || text.front() == '\t' || text.front() == '\r') return 1;
        if (text.starts_with("　")) return 3;            // U+3000
        if (text.starts_with("\xC2\xA0")) return 2;      // U+00A0
        if (text.starts_with("\xEF\xBB\xBF")) return 3;  // U+FEFF
        return 0;
    };
    const auto blank_at_back = [](std::string_view text) -> std::size_t {
        if (text.empty()) return 0;
        if (text.back() == ' ' || text.back() == '\t' || text.back() == '\r') return 1;
        if (text.ends_with("　")) return 3;
        if (text.ends_with("\xC2\xA0")) return 2;
        return 0;
    };
    // Each pass removes one blank's bytes, so mixed runs of blanks of different widths all go.
    for (std::size_t n = 0; (n = blank_at_front(line)) != 0;) line.remove_prefix(n);
    for (std::size_t n = 0; (n = blank_at_back(line)) != 0;) line.remove_suffix(n);
    return line;
}

// Rules that fail to compile are dropped, and a failed inside pattern leaves inside empty, which
// find_inside checks; the error text is not kept.
HeadingMatcher::HeadingMatcher() : compiled_(std::make_unique<Compiled>()) {
    std::string error;
    for (const HeadingRule& rule : rules) {
        std::optional<Pattern> pattern = Pattern::compile(rule.pattern, error);
        // The table's own patterns always compile; a test holds them to it.
        if (pattern) compiled_->rules.emplace_back(&rule, std::move(*pattern));
    }
    compiled_->inside = Pattern::compile(inside_pattern, error);
}

HeadingMatcher::HeadingMatcher(std::unique_ptr<Compiled> compiled)
    : compiled_(std::move(compiled)) {}

// A matcher that uses only `pattern`, with neither the table nor the inside pattern; nothing when
// it does not compile, with PCRE2's reason in `error`.
std::optional<HeadingMatcher> HeadingMatcher::from_pattern(const std::string& pattern,
                                                           std::string& error) {
    auto compiled = std::make_unique<Compiled>();
    compiled->custom = Pattern::compile(pattern, error);
    if (!compiled->custom) return std::nullopt;
    compiled->custom_pattern = pattern;
    return HeadingMatcher(std::move(compiled));
}

// Defined here, where Compiled is a complete type, as unique_ptr's deleter requires.
HeadingMatcher::~HeadingMatcher() = default;
HeadingMatcher::HeadingMatcher(HeadingMatcher&&) noexcept = default;
HeadingMatcher& HeadingMatcher::operator=(HeadingMatcher&&) noexcept = default;

bool HeadingMatcher::custom() const {
    return compiled_->custom.has_value();
}

// Empty for the table-based matcher.
const std::string& HeadingMatcher::pattern() const {
    return compiled_->custom_pattern;
}

std::optional<Heading> HeadingMatcher::match(std::string_view line) const {
    // Blanks at either end never count toward the length or the match, and heading.text keeps the
    // trimmed form.
    const std::string_view text = trim_line(line);
    // The byte test cheaply rejects what cannot be forty characters of up to four bytes each; 41
    // Chinese characters are 123 bytes, pass it, and then fail the character count.
    if (text.empty() || text.size() > longest_heading * 4 ||
        text::utf8_length(text) > longest_heading)
        return std::nullopt;

    if (const std::optional<Pattern>& custom = compiled_->custom) {
        // Anchored at both ends, the user pattern must cover the whole trimmed line.
        if (!custom->match(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED)) return std::nullopt;
        Heading heading;
        heading.text = std::string(text);
        heading.rule = "custom";
        // The number comes from a group named number, else from the first group, else there is
        // none.
        std::string_view numeral = custom->group(text, "number");
        if (numeral.empty() && custom->group_count() > 0) numeral = custom->group(text, 1);
        heading.number = numeral_value(trim_line(numeral));
        // Level is volume when a group named level is "1" or holds a volume mark; otherwise it
        // keeps Heading's default.
        const std::string_view level = custom->group(text, "level");
        if (level == "1" || holds_any(level, {"卷", "部", "集", "篇"}))
            heading.level = Level::volume;
        return heading;
    }

    // Rules run in table order and the first match wins; a title that reads as a sentence rejects
    // the line outright instead of trying the later rules.
    if (ends_as_clause(text) || !may_be_ruled_heading(text)) return std::nullopt;
    for (const auto& [rule, pattern] : compiled_->rules) {
        if (!pattern.match(text)) continue;
        const std::string_view title = pattern.group(text, "title");
        if (reads_as_sentence(title)) return std::nullopt;
        Heading heading;
        heading.level = rule->level;
        heading.number = numeral_value(pattern.group(text, "number"));
        heading.text = std::string(text);
        // Prefix is empty when the optional prefix took no part in the match.
        heading.prefix = std::string(trim_line(pattern.group(text, "prefix")));
        heading.rule = std::string(rule->name);
        return heading;
    }
    return std::nullopt;
}

// Byte ranges, begin and end, of each heading found inside the line, in order; empty for a custom
// matcher. The whole line is passed with a start offset so that the lookbehind can see the
// character before each match.
std::vector<std::pair<std::size_t, std::size_t>> HeadingMatcher::find_inside(
    std::string_view line) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const std::optional<Pattern>& inside = compiled_->inside;
    if (compiled_->custom || !inside) return found;
    for (std::size_t start = 0; start < line.size() && inside->match(line, start);) {
        const auto [begin, end] = inside->bounds();
        found.emplace_back(begin, end);
        // An empty match still moves one byte on, so the loop always ends.
        start = end > begin ? end : end + 1;
        // The next character's start, so that the engine is never handed the middle of one.
        while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
            ++start;
    }
    return found;
}

}  // namespace lorevane::books
