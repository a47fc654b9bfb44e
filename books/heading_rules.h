#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which lines of a book are its headings. The rules are data: a table of named patterns (PCRE2,
// UTF-8) that the user can list, or one pattern the user gives instead. Body lines begin with
// 第 too, so a line is a heading only when it is whole, short (at most 40 characters), does not
// end as a clause does (。，；、) and does not read as the start of a sentence.
namespace lorevane::books {

enum class Level { part = 0, volume = 1, chapter = 2 };

struct HeadingRule {
    std::string_view name;
    Level level;
    // Named groups the matcher reads: "number" (the numeral), "title" (what follows the mark),
    // "prefix" (what comes before 第: a volume, a book's title).
    std::string_view pattern;
};

// The rules, in the order they are tried.
const std::vector<HeadingRule>& heading_rules();

struct Heading {
    Level level = Level::chapter;
    std::optional<long> number;
    std::string text;    // the line without its surrounding blanks
    std::string prefix;  // what came before 第 (without blanks), if anything
    std::string rule;    // the name of the rule that took the line
};

// The value of a numeral: Chinese (零〇一二两三…十百千万, 壹贰叁…拾佰仟), digit by digit
// (一零零), Arabic or full-width; none for anything else or a value above a billion.
std::optional<long> numeral_value(std::string_view numeral);

// `line` without ASCII blanks, tabs, CRs, no-break and full-width spaces at either end.
std::string_view trim_line(std::string_view line);

class HeadingMatcher {
  public:
    // The table's rules.
    HeadingMatcher();
    // The user's pattern instead of the table (matched against the whole trimmed line, of at
    // most 40 characters): its group "number" or else its first group is read as the numeral, its
    // group "level" ("1" or a volume mark for a volume) says the level. None, with PCRE2's words
    // in `error`, when it does not compile.
    static std::optional<HeadingMatcher> from_pattern(const std::string& pattern,
                                                      std::string& error);

    ~HeadingMatcher();
    HeadingMatcher(HeadingMatcher&&) noexcept;
    HeadingMatcher& operator=(HeadingMatcher&&) noexcept;
    HeadingMatcher(const HeadingMatcher&) = delete;
    HeadingMatcher& operator=(const HeadingMatcher&) = delete;

    // The heading `line` (one line, without its LF) is, if it is one.
    std::optional<Heading> match(std::string_view line) const;

    // Headings inside a line that runs on for thousands of characters (a text without line
    // breaks): the byte ranges of each, in order. Only the table's rules look inside lines.
    std::vector<std::pair<std::size_t, std::size_t>> find_inside(std::string_view line) const;

    bool custom() const;
    // The user's pattern, or empty for the table's rules.
    const std::string& pattern() const;

  private:
    struct Compiled;
    explicit HeadingMatcher(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace lorevane::books
