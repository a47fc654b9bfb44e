#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

// The one class through which every page is parsed. Pattern, subject and every text read
// back are GBK; the engine works on characters, so `.` never takes half of a double-byte
// character. Matches and groups count from 1; any number out of range gives empty text.
namespace lorevane::pattern {

class RegexObject {
  public:
    RegexObject();
    ~RegexObject();
    RegexObject(RegexObject&&) noexcept;
    RegexObject& operator=(RegexObject&&) noexcept;
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // A new object that shares this one's compiled pattern and matches, and asks the same
    // keep_going.
    RegexObject copy() const;

    // Asked every few tens of milliseconds while create works on a long subject (between pieces
    // of its conversion and copy, and between the engine's tries at start positions): a
    // window's program lets its pending messages run in it. False abandons the match: create
    // then returns false and the object holds no matches and no subject. Without one, every
    // match runs to its end.
    void set_keep_going(std::function<bool()> keep_going) { keep_going_ = std::move(keep_going); }

    // Compiles `pattern` and collects its matches over `subject`. With `quote_escape`, each
    // "#引号" in the pattern stands for a double quote. False when the pattern is rejected.
    // A start position from which a match would cost far more than any well-formed page needs
    // (catastrophic backtracking, or a lazy group that runs on for most of the page looking for
    // its end) is given up, and the search goes on one character further.
    // When memory runs out, false too, and the object holds no matches and no subject; it stays
    // usable.
    bool create(const std::string& pattern, const std::string& subject, bool case_sensitive = false,
                bool multi_line = true, bool global = true, bool quote_escape = false);

    // The pattern the engine holds; empty before the first create.
    std::string pattern() const;
    // The subject of the last create with its matches replaced (every match when global).
    // The replacement uses the engine's own syntax ($1 for group 1). Empty text when a start
    // position exceeds the engine's budget or memory runs out.
    std::string replace(const std::string& replacement) const;

    int match_count() const;
    std::string match_text(int match) const;
    // Empty also for a group that took no part in the match. Texts are the subject's own bytes.
    std::string submatch_text(int match, int group) const;
    // Number of capture groups; 0 when there is no match.
    int submatch_count() const;

  private:
    struct Engine;
    struct Matches;
    std::shared_ptr<const Engine> engine_;
    std::shared_ptr<const Matches> matches_;
    std::string subject_;
    std::function<bool()> keep_going_;
};

}  // namespace lorevane::pattern
