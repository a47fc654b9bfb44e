#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern/regex_object.h"

#include <pcre2.h>

#include <climits>
#include <cstdint>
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

// Bounds one pcre2_match call. Each character that a lazy quantifier steps over counts about
// once, so one match may still run across millions of characters (a listing page holds tens of
// thousands); a pattern that backtracks catastrophically reaches it within a fraction of a second.
constexpr std::uint32_t match_limit = 10'000'000;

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

CodePtr compile(const std::string& pattern, bool case_sensitive, bool multi_line) {
    const CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) return {};
    // `.` then stops at LF only: a CR before it stays part of the text (pages with CR LF).
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // No PCRE2_UCP: \w, \d and \s stay ASCII. \C is refused because it could end a group in the
    // middle of a character.
    std::uint32_t options = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    if (multi_line) options |= PCRE2_MULTILINE;
    const std::string utf8 = text::to_utf8(pattern);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    CodePtr code(pcre2_compile(code_units(utf8), utf8.size(), options, &error, &error_offset,
                               context.get()));
    // Without JIT support the interpreter runs the same pattern.
    if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

// The limit and, once a match needs it, a larger JIT stack for one run over a subject. Made for
// each run, so that copies of one object never share a stack.
class MatchSettings {
  public:
    MatchSettings() : context_(pcre2_match_context_create(nullptr)) {
        // Without a context pcre2 runs with its built-in limits.
        if (context_) pcre2_set_match_limit(context_.get(), match_limit);
    }

    pcre2_match_context* get() const { return context_.get(); }

    // False when the larger stack is already in use or cannot be had.
    bool enlarge_jit_stack() {
        if (stack_ || !context_) return false;
        stack_.reset(pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr));
        if (!stack_) return false;
        pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
        return true;
    }

  private:
    JitStackPtr stack_;
    MatchContextPtr context_;
};

// Runs `call`, a pcre2 match or substitution given extra options. When the match needs more than
// the JIT's stack it is run again with a larger stack, then by the interpreter, which keeps its
// backtracking on the heap.
template <typename Call>
int run_engine(MatchSettings& settings, Call call) {
    int result = call(0u);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT && settings.enlarge_jit_stack()) result = call(0u);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT) result = call(PCRE2_NO_JIT);
    return result;
}

}  // namespace

struct RegexObject::Engine {
    std::string pattern;  // as given to create, after the quote marker was replaced
    CodePtr code;         // none when the pattern was rejected
    bool global = true;
};

struct RegexObject::Matches {
    int count = 0;
    int groups = 0;
    // GBK bounds per match: start and end of the whole match, then of each group in order.
    std::vector<std::uint32_t> bounds;

    static std::shared_ptr<const Matches> find(const Engine& engine, const std::string& subject);
    std::string slice(const std::string& subject, int match, int group) const;
};

std::shared_ptr<const RegexObject::Matches> RegexObject::Matches::find(const Engine& engine,
                                                                       const std::string& subject) {
    auto matches = std::make_shared<Matches>();
    std::uint32_t groups = 0;
    pcre2_pattern_info(engine.code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    matches->groups = static_cast<int>(groups);
    if (subject.empty()) return matches;

    const MatchDataPtr data(pcre2_match_data_create_from_pattern(engine.code.get(), nullptr));
    if (!data) return matches;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    MatchSettings settings;
    const Utf8Subject utf8(subject);
    const std::string_view units = utf8.text();
    std::size_t start = 0;
    std::uint32_t options = 0;
    while (matches->count < INT_MAX) {
        // Any failure other than "no match" (a limit reached) also ends the list; the matches
        // found before it stay.
        const int found = run_engine(settings, [&](std::uint32_t extra) {
            return pcre2_match(engine.code.get(), code_units(units), units.size(), start,
                               options | extra, data.get(), settings.get());
        });
        if (found < 0) break;
        // The subject was checked once; checking it again on every call would make the walk
        // over a long page quadratic.
        options = PCRE2_NO_UTF_CHECK;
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
            ++start;
            while (start < units.size() &&
                   (static_cast<unsigned char>(units[start]) & 0xC0) == 0x80) {
                ++start;
            }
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
    auto engine = std::make_shared<Engine>();
    if (quote_escape) {
        static const std::string marker = text::gbk("#引号");
        engine->pattern = text::replace_all(pattern, marker, "\"");
    } else {
        engine->pattern = pattern;
    }
    engine->global = global;
    engine->code = compile(engine->pattern, case_sensitive, multi_line);
    engine_ = engine;
    subject_ = subject;
    // Bounds are kept as 32-bit offsets; a subject of 4 GiB or more is refused like a pattern.
    if (!engine->code || subject_.size() >= unset) return false;
    matches_ = Matches::find(*engine, subject_);
    return true;
}

std::string RegexObject::pattern() const {
    return engine_ ? engine_->pattern : std::string();
}

std::string RegexObject::replace(const std::string& replacement) const {
    if (!engine_ || !engine_->code || subject_.empty() || subject_.size() >= unset) return {};
    const Utf8Subject utf8(subject_);
    const std::string_view units = utf8.text();
    const std::string with = text::to_utf8(replacement);
    std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (engine_->global) options |= PCRE2_SUBSTITUTE_GLOBAL;
    MatchSettings settings;
    std::string result(units.size() + with.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = 0;
        const int outcome = run_engine(settings, [&](std::uint32_t extra) {
            length = result.size();
            return pcre2_substitute(engine_->code.get(), code_units(units), units.size(), 0,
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
