#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern/regex_object.h"

#include <pcre2.h>

#include <climits>
#include <cstdint>
#include <new>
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
// for each character that a lazy quantifier steps over, so a novel of a listing page (a kilobyte
// or two of markup) needs a few hundred to a few thousand. Catastrophic backtracking needs
// millions; a start position that would cost more than the full budget is given up. The
// interpreter runs only a match deeper than the JIT's stack allows; it counts every step of every
// repeated group, many times the JIT's count for the same work, and has budgets of its own.
struct Budget {
    std::uint32_t jit;
    std::uint32_t interpreter;
};
// A search runs first with this budget: every novel of a well-formed page fits in it, so one
// search finds it.
constexpr Budget quick_budget = {10'000, 1'000'000};
// Only a start position that exceeds the quick budget is tried again with this one.
constexpr Budget full_budget = {100'000, 10'000'000};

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

// No code when the pattern is rejected.
Compiled compile(const std::string& pattern, std::uint32_t options) {
    const CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) return {};
    // `.` then stops at LF only: a CR before it stays part of the text (pages with CR LF).
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    const std::string utf8 = text::to_utf8(pattern);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    Compiled compiled;
    compiled.code.reset(pcre2_compile(code_units(utf8), utf8.size(), options, &error, &error_offset,
                                      context.get()));
    compiled.jit = compiled.code && pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0;
    return compiled;
}

// The budgets and, once a match needs it, a larger JIT stack for one run over a subject. Made for
// each run, so that copies of one object never share a stack.
class MatchSettings {
  public:
    MatchSettings() : context_(pcre2_match_context_create(nullptr)) {
        if (!context_) throw std::bad_alloc();
    }

    pcre2_match_context* get() const { return context_.get(); }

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

    static std::shared_ptr<const Matches> find(const Engine& engine, std::string_view subject);
    std::string slice(const std::string& subject, int match, int group) const;
};

std::shared_ptr<const RegexObject::Matches> RegexObject::Matches::find(const Engine& engine,
                                                                       std::string_view subject) {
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
    const Utf8Subject utf8(subject);
    const std::string_view units = utf8.text();
    // The subject is checked by the first call only; checking it on every call would make the
    // walk over a long page quadratic.
    std::uint32_t checked = 0;
    const auto search = [&](const Compiled& compiled, std::size_t from, const Budget& budget) {
        const int result = settings.run(compiled, budget, [&](std::uint32_t extra) {
            return pcre2_match(compiled.code.get(), code_units(units), units.size(), from,
                               checked | extra, data.get(), settings.get());
        });
        checked = PCRE2_NO_UTF_CHECK;
        return result;
    };
    // The pattern anchored to its start position, compiled when a position must be tried on its
    // own. The JIT does not take PCRE2_ANCHORED as a match option; given it, pcre2 would run the
    // interpreter.
    Compiled anchored;

    std::size_t start = 0;
    while (matches->count < INT_MAX) {
        int found = search(engine.compiled, start, quick_budget);
        if (gave_up(found)) {
            if (!anchored.code) anchored = compile(engine.pattern, engine.options | PCRE2_ANCHORED);
            // The same pattern compiled unanchored, so only memory could have stopped it.
            if (!anchored.code) throw std::bad_alloc();
            // Some start position from `start` on exceeded the quick budget, and the search does
            // not tell which. Anchored tries find it: the positions before it fail as they did in
            // the search, mostly at their first character.
            std::size_t at = start;
            while ((found = search(anchored, at, quick_budget)) == PCRE2_ERROR_NOMATCH &&
                   at < units.size()) {
                at = next_character(units, at);
            }
            if (gave_up(found)) found = search(anchored, at, full_budget);
            if (gave_up(found) || found == PCRE2_ERROR_NOMATCH) {
                // No match starts there, or none within the budget: one pathological line must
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
            matches->bounds.push_back(took_part ? utf8.gbk_offset(from) : unset);
            matches->bounds.push_back(took_part ? utf8.gbk_offset(to) : unset);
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
        // The subject is copied after the search, so that the copy and the search's UTF-8 text
        // are never held at once.
        auto matches = Matches::find(*engine, subject);
        subject_ = subject;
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
