#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern/regex_object.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "pattern/utf8_subject.h"
#include "text/gbk_text.h"

namespace lorevane::pattern {
namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* handle) const { Free(handle); }
};
using CodePtr = std::unique_ptr<pcre2_code, Freer<pcre2_code, pcre2_code_free>>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context,
                                          Freer<pcre2_compile_context, pcre2_compile_context_free>>;
using MatchContextPtr =
    std::unique_ptr<pcre2_match_context, Freer<pcre2_match_context, pcre2_match_context_free>>;
using MatchDataPtr =
    std::unique_ptr<pcre2_match_data, Freer<pcre2_match_data, pcre2_match_data_free>>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, Freer<pcre2_jit_stack, pcre2_jit_stack_free>>;

// What one start position may cost, in each engine's own units. The JIT counts about one unit
// for each character that a lazy quantifier steps over, so a novel of a listing page needs about
// two hundred and one more for each character of its synopsis. Catastrophic backtracking needs
// millions, and so does a lazy group that opens at every entry of a page and runs on to the end
// of the page looking for a close that never comes: a start position that would cost more than
// its budget is given up. The interpreter runs only a match deeper than the JIT's stack allows;
// it counts every step of every repeated group, many times the JIT's count for the same work,
// and has budgets of its own.
struct Budget {
    std::uint32_t jit;
    std::uint32_t interpreter;
};
// A search runs with this budget for each start position: a novel with a synopsis of up to some
// 1,800 characters fits in it, so one search finds it. A hostile page pays it at each entry.
constexpr Budget quick_budget = {2'000, 200'000};
// A start position that exceeds the quick budget is tried again on its own with this one. A
// retry that finds a match costs what the match covers, and the search goes on after it; one
// that fails costs the whole budget. A hostile page can make every entry fail so, and each may
// fail at the full budget only while the page has such retries left: a few, and one more for
// each stretch of `bytes_per_failed_retry`.
constexpr Budget full_budget = {100'000, 10'000'000};
constexpr std::size_t failed_retries_base = 8;
constexpr std::size_t bytes_per_failed_retry = 16 * 1024;

// A search tries the start positions of one stretch of this many bytes of the subject at a time
// and asks keep_going between stretches. Each start position costs at most the quick budget, a
// few microseconds, so a stretch takes a few milliseconds even when every position costs that.
constexpr std::size_t stretch_bytes = 8 * 1024;
// create copies the subject this many bytes at a time, asking keep_going between pieces.
constexpr std::size_t copy_piece_bytes = 1024 * 1024;
// keep_going is asked at most this often.
constexpr auto keep_going_interval = std::chrono::milliseconds(20);

// The JIT's default stack of 32 KiB runs out on a repeated group over a few kilobytes, such as
// (?:a|b)* ; pages are larger. The larger stack is reserved only when a match needs it, and
// used only as deep as that match goes.
constexpr std::size_t jit_stack_start = 32 * 1024;
constexpr std::size_t jit_stack_max = 8 * 1024 * 1024;

// Marks a group that took no part in its match. Subjects are shorter than this.
constexpr std::uint32_t unset = UINT32_MAX;

PCRE2_SPTR code_units(std::string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

// A compiled pattern: run by the JIT when it took the pattern, else by the interpreter.
struct Compiled {
    CodePtr code;
    bool jit = false;
};

std::uint32_t compile_options(bool case_sensitive, bool multi_line) {
    // No PCRE2_UCP: \w, \d and \s stay ASCII. \C is refused because it could end a group in the
    // middle of a character.
    std::uint32_t options = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    if (multi_line) options |= PCRE2_MULTILINE;
    return options;
}

// Items that set options for the whole pattern, such as (*UTF) or (*LIMIT_MATCH=1000), must
// stand at its very start; backtracking verbs such as (*SKIP) are part of the pattern proper.
std::size_t start_items_length(std::string_view pattern) {
    static constexpr std::array<std::string_view, 7> verbs = {"ACCEPT", "FAIL", "F",   "COMMIT",
                                                              "PRUNE",  "SKIP", "THEN"};
    std::size_t at = 0;
    while (pattern.substr(at, 2) == "(*") {
        const std::size_t close = pattern.find(')', at);
        if (close == std::string_view::npos) break;
        const std::string_view item = pattern.substr(at + 2, close - at - 2);
        const std::string_view name = item.substr(0, item.find('='));
        const bool option = !name.empty() &&
                            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == name.npos &&
                            (name.size() == item.size() ||
                             item.find_first_not_of("0123456789", name.size() + 1) == item.npos) &&
                            std::find(verbs.begin(), verbs.end(), name) == verbs.end();
        if (!option) break;
        at = close + 1;
    }
    return at;
}

// The pattern with a callout before everything it matches: the engine then reports each start
// position it tries (MatchWatch), and the pattern's meaning and group numbers stay as they were.
// The callout keeps the JIT from skipping quickly to where a match may start, so it is compiled
// in only once a page has shown itself hostile.
std::string with_start_callout(const std::string& pattern_utf8) {
    std::string result = pattern_utf8;
    result.insert(start_items_length(pattern_utf8), "(?C)");
    return result;
}

// No code when the pattern is rejected. Every search sets an offset limit, so every compiled
// pattern takes one.
Compiled compile(const std::string& pattern, std::uint32_t options, bool start_callout = false) {
    const CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) return {};
    // `.` then stops at LF only: a CR before it stays part of the text (pages with CR LF).
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    const std::string plain = text::to_utf8(pattern);
    const std::string utf8 = start_callout ? with_start_callout(plain) : plain;
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    Compiled compiled;
    compiled.code.reset(pcre2_compile(code_units(utf8), utf8.size(),
                                      options | PCRE2_USE_OFFSET_LIMIT, &error, &error_offset,
                                      context.get()));
    compiled.jit = compiled.code && pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0;
    return compiled;
}

// Follows one search through a subject: a pattern compiled with the start callout reports each
// start position it tries, and keep_going is asked at short intervals. Once keep_going said no,
// the search ends.
class MatchWatch {
  public:
    using Clock = std::chrono::steady_clock;

    explicit MatchWatch(const std::function<bool()>& keep_going)
        : keep_going_(keep_going), asked_(Clock::now()) {}

    static int callout(pcre2_callout_block* block, void* data) {
        static_cast<MatchWatch*>(data)->start_ = block->start_match;
        return 0;
    }

    // Before each call of the engine: the start position it will try first.
    void begin(std::size_t start) { start_ = start; }
    // The start position the engine tried last.
    std::size_t start() const { return start_; }

    // Whether the search goes on; asks keep_going when the interval has passed.
    bool keep_going() {
        if (abandoned_ || !keep_going_) return !abandoned_;
        if (Clock::now() - asked_ < keep_going_interval) return true;
        abandoned_ = !keep_going_();
        asked_ = Clock::now();
        return !abandoned_;
    }

    bool abandoned() const { return abandoned_; }

  private:
    const std::function<bool()>& keep_going_;
    Clock::time_point asked_;
    std::size_t start_ = 0;
    bool abandoned_ = false;
};

// The budgets and, once a match needs it, a larger JIT stack for one run over a subject. Made for
// each run, so that copies of one object never share a stack.
class MatchSettings {
  public:
    MatchSettings() : context_(pcre2_match_context_create(nullptr)) {
        if (!context_) throw std::bad_alloc();
    }

    pcre2_match_context* get() const { return context_.get(); }

    // The engine reports its start positions to `watch`, which must outlive the runs.
    void watch(MatchWatch& watch) {
        pcre2_set_callout(context_.get(), MatchWatch::callout, &watch);
    }

    // Runs `call`, a pcre2 match or substitution of `compiled` given extra options, within
    // `budget` for each start position. When the match needs more than the JIT's stack it is run
    // again with a larger stack, then by the interpreter, which keeps its backtracking on the
    // heap.
    template <typename Call>
    int run(const Compiled& compiled, const Budget& budget, Call call) {
        pcre2_set_match_limit(context_.get(), compiled.jit ? budget.jit : budget.interpreter);
        int result = call(0u);
        if (result == PCRE2_ERROR_JIT_STACKLIMIT && enlarge_jit_stack()) result = call(0u);
        if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
            pcre2_set_match_limit(context_.get(), budget.interpreter);
            result = call(PCRE2_NO_JIT);
        }
        return result;
    }

  private:
    // False when the larger stack is already in use or cannot be had.
    bool enlarge_jit_stack() {
        if (stack_) return false;
        stack_.reset(pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr));
        if (!stack_) return false;
        pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
        return true;
    }

    JitStackPtr stack_;
    MatchContextPtr context_;
};

// The engine gave up on one start position: it ran out of budget, or of memory for its
// backtracking.
bool gave_up(int result) {
    return result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
           result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_NOMEMORY;
}

std::size_t next_character(std::string_view units, std::size_t at) {
    ++at;
    while (at < units.size() && (static_cast<unsigned char>(units[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

struct RegexObject::Engine {
    std::string pattern;  // as given to create, after the quote marker was replaced
    std::uint32_t options = 0;
    Compiled compiled;  // no code when the pattern was rejected
    bool global = true;
};

struct RegexObject::Matches {
    int count = 0;
    int groups = 0;
    // GBK bounds per match: start and end of the whole match, then of each group in order.
    std::vector<std::uint32_t> bounds;

    // None when keep_going ended the search.
    static std::shared_ptr<const Matches> find(const Engine& engine, std::string_view subject,
                                               MatchWatch& watch);
    std::string slice(const std::string& subject, int match, int group) const;
};

std::shared_ptr<const RegexObject::Matches> RegexObject::Matches::find(const Engine& engine,
                                                                       std::string_view subject,
                                                                       MatchWatch& watch) {
    auto matches = std::make_shared<Matches>();
    std::uint32_t groups = 0;
    pcre2_pattern_info(engine.compiled.code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    matches->groups = static_cast<int>(groups);
    if (subject.empty()) return matches;

    const MatchDataPtr data(
        pcre2_match_data_create_from_pattern(engine.compiled.code.get(), nullptr));
    if (!data) throw std::bad_alloc();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    MatchSettings settings;
    settings.watch(watch);
    const std::optional<Utf8Subject> utf8 =
        Utf8Subject::convert(subject, [&watch] { return watch.keep_going(); });
    if (!utf8) return nullptr;
    const std::string_view units = utf8->text();
    // The subject is checked by the first call only; checking it on every call would make the
    // walk over a long page quadratic.
    std::uint32_t checked = 0;
    // Tries the start positions from `from` up to `limit` (the match may run on past it).
    const auto search = [&](const Compiled& compiled, std::size_t from, std::size_t limit,
                            const Budget& budget) {
        watch.begin(from);
        pcre2_set_offset_limit(settings.get(), limit);
        const int result = settings.run(compiled, budget, [&](std::uint32_t extra) {
            return pcre2_match(compiled.code.get(), code_units(units), units.size(), from,
                               checked | extra, data.get(), settings.get());
        });
        checked = PCRE2_NO_UTF_CHECK;
        return result;
    };
    // From the first start position given up on: the pattern that reports where it starts, so
    // that the search knows which position it gave up on, and the pattern anchored to its start,
    // to try that position again on its own. The JIT does not take PCRE2_ANCHORED as a match
    // option; given it, pcre2 would run the interpreter.
    Compiled watched;
    Compiled anchored;
    const Compiled* searching = &engine.compiled;
    std::size_t failed_retries = failed_retries_base + units.size() / bytes_per_failed_retry;

    std::size_t start = 0;
    while (matches->count < INT_MAX && watch.keep_going()) {
        const std::size_t limit = std::min(units.size(), start + stretch_bytes);
        int found = search(*searching, start, limit, quick_budget);
        if (found == PCRE2_ERROR_NOMATCH && limit < units.size()) {
            start = next_character(units, limit);
            continue;
        }
        if (gave_up(found) && !watched.code) {
            watched = compile(engine.pattern, engine.options, true);
            anchored = compile(engine.pattern, engine.options | PCRE2_ANCHORED);
            // The same pattern compiled before, so only memory could have stopped them.
            if (!watched.code || !anchored.code) throw std::bad_alloc();
            searching = &watched;
            found = search(watched, start, limit, quick_budget);
        }
        if (gave_up(found)) {
            const std::size_t at = watch.start();
            if (failed_retries > 0) {
                found = search(anchored, at, PCRE2_UNSET, full_budget);
                if (found < 0) --failed_retries;
            }
            if (gave_up(found) || found == PCRE2_ERROR_NOMATCH) {
                // No match starts there, or none within the budget: one pathological entry must
                // not hide the rest of the page.
                if (at >= units.size()) break;
                start = next_character(units, at);
                continue;
            }
        }
        // No further match, or a failure that is not about one start position.
        if (found < 0) break;
        for (std::uint32_t i = 0; i <= groups; ++i) {
            const PCRE2_SIZE from = ovector[2 * i];
            const PCRE2_SIZE to = ovector[2 * i + 1];
            const bool took_part = from != PCRE2_UNSET;
            matches->bounds.push_back(took_part ? utf8->gbk_offset(from) : unset);
            matches->bounds.push_back(took_part ? utf8->gbk_offset(to) : unset);
        }
        ++matches->count;
        if (!engine.global) break;
        start = ovector[1];
        if (ovector[0] == ovector[1]) {
            // After an empty match the next search starts one character further.
            if (start >= units.size()) break;
            start = next_character(units, start);
        }
    }
    if (watch.abandoned()) return nullptr;
    return matches;
}

std::string RegexObject::Matches::slice(const std::string& subject, int match, int group) const {
    if (match < 1 || match > count || group < 0 || group > groups) return {};
    const std::size_t at = (static_cast<std::size_t>(match - 1) * (groups + 1) + group) * 2;
    const std::uint32_t from = bounds[at];
    const std::uint32_t to = bounds[at + 1];
    if (from == unset) return {};
    return subject.substr(from, to - from);
}

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

RegexObject RegexObject::copy() const {
    RegexObject result;
    result.engine_ = engine_;
    result.matches_ = matches_;
    result.subject_ = subject_;
    result.keep_going_ = keep_going_;
    return result;
}

bool RegexObject::create(const std::string& pattern, const std::string& subject,
                         bool case_sensitive, bool multi_line, bool global, bool quote_escape) {
    engine_.reset();
    matches_.reset();
    std::string().swap(subject_);
    try {
        auto engine = std::make_shared<Engine>();
        if (quote_escape) {
            static const std::string marker = text::gbk("#引号");
            engine->pattern = text::replace_all(pattern, marker, "\"");
        } else {
            engine->pattern = pattern;
        }
        engine->global = global;
        engine->options = compile_options(case_sensitive, multi_line);
        engine->compiled = compile(engine->pattern, engine->options);
        engine_ = engine;
        // Bounds are kept as 32-bit offsets; a subject of 4 GiB or more is refused like a
        // pattern.
        if (!engine->compiled.code || subject.size() >= unset) {
            subject_ = subject;
            return false;
        }
        MatchWatch watch(keep_going_);
        auto matches = Matches::find(*engine, subject, watch);
        if (!matches) return false;
        // The subject is copied after the search, so that the copy and the search's UTF-8 text
        // are never held at once, and a piece at a time, like the conversion: new memory is
        // slow to touch first.
        subject_.reserve(subject.size());
        for (std::size_t at = 0; at < subject.size(); at += copy_piece_bytes) {
            if (!watch.keep_going()) {
                std::string().swap(subject_);
                return false;
            }
            subject_.append(subject, at, copy_piece_bytes);
        }
        matches_ = std::move(matches);
        return true;
    } catch (const std::bad_alloc&) {
        matches_.reset();
        std::string().swap(subject_);
        return false;
    }
}

std::string RegexObject::pattern() const {
    return engine_ ? engine_->pattern : std::string();
}

std::string RegexObject::replace(const std::string& replacement) const {
    if (!engine_ || !engine_->compiled.code || subject_.empty() || subject_.size() >= unset)
        return {};
    try {
        const Utf8Subject utf8(subject_);
        const std::string_view units = utf8.text();
        const std::string with = text::to_utf8(replacement);
        std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
        if (engine_->global) options |= PCRE2_SUBSTITUTE_GLOBAL;
        const Compiled& compiled = engine_->compiled;
        MatchSettings settings;
        std::string result(units.size() + with.size() + 64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            PCRE2_SIZE length = 0;
            const int outcome = settings.run(compiled, full_budget, [&](std::uint32_t extra) {
                length = result.size();
                return pcre2_substitute(compiled.code.get(), code_units(units), units.size(), 0,
                                        options | extra, nullptr, settings.get(), code_units(with),
                                        with.size(), reinterpret_cast<PCRE2_UCHAR*>(result.data()),
                                        &length);
            });
            if (outcome >= 0) {
                result.resize(length);
                return text::to_gbk(result);
            }
            if (outcome != PCRE2_ERROR_NOMEMORY) break;
            result.resize(length);  // with PCRE2_SUBSTITUTE_OVERFLOW_LENGTH: the length needed
        }
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int RegexObject::match_count() const {
    return matches_ ? matches_->count : 0;
}

std::string RegexObject::match_text(int match) const {
    return matches_ ? matches_->slice(subject_, match, 0) : std::string();
}

std::string RegexObject::submatch_text(int match, int group) const {
    if (!matches_ || group < 1) return {};
    return matches_->slice(subject_, match, group);
}

int RegexObject::submatch_count() const {
    return matches_ && matches_->count > 0 ? matches_->groups : 0;
}

}  // namespace lorevane::pattern
