/*
 * Provides text operations on GBK strings that respect character boundaries, number parsing that
 * also accepts full-width digits, percent escaping, and conversion between GBK, UTF-8 and other
 * charsets. Searching goes through Matcher, which first finds a byte match. It then walks a
 * boundary cursor forward from the start of the text, so a match that begins on the second byte of
 * a pair is rejected. find, find_last, replace_all and split are built on Matcher. Their positions
 * are 1-based, and -1 means not found. Conversions use one cached iconv converter per direction
 * and thread, and ASCII-only input skips conversion altogether.
 */
#include "text/gbk_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "text/charset_converter.h"

namespace lorevane::text {

namespace {

constexpr std::size_t npos = std::string_view::npos;

unsigned char byte_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Length of the character that starts at byte i: a lead byte with a byte after it is a pair.
std::size_t char_length(std::string_view text, std::size_t i) {
    // A lead byte that is the last byte of the text stands alone, so a pair cut short counts as a
    // one-byte character.
    return is_lead_byte(byte_at(text, i)) && i + 1 < text.size() ? 2 : 1;
}

// Whether `needle` lies at the character boundary `at` of `text`, letter case aside. Only
// single-byte characters are folded: the second byte of a pair may look like an ASCII letter.
bool equal_folded_at(std::string_view text, std::size_t at, std::string_view needle) {
    // Callers pass at no further than the text's end, so the subtraction cannot wrap.
    if (needle.size() > text.size() - at) return false;
    std::size_t i = 0;
    while (i < needle.size()) {
        // The text alone decides the character length. Where it holds a pair, the needle's bytes
        // must match that pair exactly, with no folding.
        if (char_length(text, at + i) == 1) {
            if (ascii_lower(text[at + i]) != ascii_lower(needle[i])) return false;
            ++i;
        } else {
            if (text[at + i] != needle[i]) return false;
            if (i + 1 < needle.size() && text[at + i + 1] != needle[i + 1]) return false;
            i += 2;
        }
    }
    return true;
}

// Finds a non-empty needle at character boundaries only, walking the text once from the start
// however many matches are asked for.
class Matcher {
  public:
    Matcher(std::string_view text, std::string_view needle, bool ignore_case)
        : text_(text), needle_(needle), ignore_case_(ignore_case) {}

    // The first match at or after byte `from` that starts on a character boundary, or npos.
    std::size_t next(std::size_t from) {
        if (needle_.size() > text_.size()) return npos;
        // last_start is the last index at which the whole needle still fits; a candidate beyond it
        // cannot match.
        const std::size_t last_start = text_.size() - needle_.size();
        while (from <= last_start) {
            const std::size_t candidate =
                ignore_case_ ? next_folded_first(from) : text_.find(needle_, from);
            // Each caller passes a from that never decreases, so boundary_ only has to advance,
            // and one walk over the text serves every call.
            if (candidate == npos || candidate > last_start) return npos;
            while (boundary_ < candidate) boundary_ += char_length(text_, boundary_);
            // A candidate that boundary_ steps over lies inside a pair. For example, with needle
            // "A" and a pair whose second byte is 'A', boundary_ moves from the pair's start to
            // just past it, and the search resumes there.
            if (boundary_ == candidate) {
                // With ignore_case only the first byte matched so far, so the full folded
                // comparison decides. On failure the search skips the whole candidate character.
                if (!ignore_case_ || equal_folded_at(text_, candidate, needle_)) return candidate;
                from = candidate + char_length(text_, candidate);
            } else {
                from = boundary_;
            }
        }
        return npos;
    }

  private:
    // The next byte at or after `from` that equals the needle's first byte, letter case aside.
    std::size_t next_folded_first(std::size_t from) const {
        const char first = ascii_lower(needle_[0]);
        // A first byte that is not a letter has no case, so a plain byte search finds it.
        if (first < 'a' || first > 'z') return text_.find(first, from);
        for (std::size_t i = from; i < text_.size(); ++i) {
            if (ascii_lower(text_[i]) == first) return i;
        }
        return npos;
    }

    std::string_view text_;
    std::string_view needle_;
    bool ignore_case_;
    // Shared by successive next calls on one Matcher, which is what makes each call resume instead
    // of rescanning from the start.
    std::size_t boundary_ = 0;  // a character boundary; never passes a byte still to be tried
};

bool is_blank(std::string_view text, std::size_t i, std::size_t length) {
    // A one-byte blank is a space; a two-byte blank is only the pair A1 A1.
    if (length == 1) return text[i] == ' ';
    return byte_at(text, i) == 0xA1 && byte_at(text, i + 1) == 0xA1;
}

// Index just past the leading blanks.
std::size_t skip_blanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = char_length(text, i);
        if (!is_blank(text, i, length)) break;
        i += length;
    }
    return i;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The half-width form of a full-width digit or sign (A3B0..A3B9, A3AB, A3AD); 0 otherwise.
char half_width(std::string_view text, std::size_t i, std::size_t length) {
    // A one-byte character is returned as it stands, and callers then test it for a digit or a
    // sign.
    if (length == 1) return text[i];
    if (byte_at(text, i) != 0xA3) return 0;
    const unsigned char second = byte_at(text, i + 1);
    if (second >= 0xB0 && second <= 0xB9) return static_cast<char>('0' + (second - 0xB0));
    if (second == 0xAB) return '+';
    if (second == 0xAD) return '-';
    return 0;
}

// Where from_chars reports a value out of range: the decimal order of the first significant
// digit plus the exponent tells an overflow (positive) from an underflow.
double out_of_range_value(std::string_view number, bool negative) {
    // order counts the integer digits from the first non-zero one, or minus the zeros after the
    // point that come before it. For example, "123e400" gives order 3 and exponent 400, so the
    // result is HUGE_VAL, while "0.001e-400" gives order -2 and exponent -400, so the result is 0.
    long long order = 0;
    bool found = false;
    bool in_fraction = false;
    std::size_t i = 0;
    for (; i < number.size() && (is_digit(number[i]) || number[i] == '.'); ++i) {
        if (number[i] == '.') {
            in_fraction = true;
            continue;
        }
        if (!found) {
            if (number[i] != '0') {
                found = true;
            } else if (in_fraction) {
                --order;
            }
        }
        if (found && !in_fraction) ++order;
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative_exponent = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size() && is_digit(number[i]); ++i) {
            if (exponent < 1'000'000'000'000'000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative_exponent) exponent = -exponent;
    }
    // A positive decimal order means the magnitude is too large; otherwise it is too small, or all
    // digits were zero. The sign is applied afterwards.
    const double magnitude = found && order + exponent > 0 ? HUGE_VAL : 0.0;
    return negative ? -magnitude : magnitude;
}

// Stops at the first byte that is not ASCII, which in a Chinese page comes early.
bool is_ascii(std::string_view text) {
    std::size_t i = 0;
    // Eight bytes at a time: memcpy avoids an unaligned read, and any set high bit means a
    // non-ASCII byte.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080u) != 0) return false;
    }
    for (; i < text.size(); ++i) {
        if (byte_at(text, i) >= 0x80) return false;
    }
    return true;
}

// A GBK pair whose second byte lies in the trail range is one character even when iconv
// refuses it; otherwise only the offending byte is dropped, so a following ASCII byte survives.
std::size_t gbk_unit(std::string_view rest) {
    return rest.size() >= 2 && is_gbk_pair(byte_at(rest, 0), byte_at(rest, 1)) ? 2 : 1;
}

// A well-formed UTF-8 sequence (a character the target lacks) is skipped whole; an ill-formed
// one by its maximal prefix that could start a valid sequence.
std::size_t utf8_unit(std::string_view rest) {
    const unsigned char lead = byte_at(rest, 0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The lead byte fixes the sequence length. Leads C0, C1 and F5 to FF start no valid sequence
    // and are skipped alone.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second-byte ranges after E0, ED, F0 and F4 are the UTF-8 rules that exclude
        // overlong forms, surrogates and values above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i < length && i < rest.size(); ++i) {
        const unsigned char c = byte_at(rest, i);
        // The loop stops at the first byte out of range, and i counts the lead plus the accepted
        // bytes. For example, E4 B8 followed by 'A' gives 2, so the 'A' is kept.
        if (c < low || c > high) break;
        // Only the second byte has a narrowed range; every later byte takes the plain continuation
        // range.
        low = 0x80;
        high = 0xBF;
    }
    return i;
}

// Used for source charsets whose sequence lengths this code does not know, so each refused byte is
// skipped alone.
std::size_t byte_unit(std::string_view /*rest*/) {
    return 1;
}

// One converter per direction and thread: opening one costs far more than a page conversion.
CharsetConverter& gbk_to_utf8_converter() {
    // thread_local gives each thread its own descriptor. An iconv descriptor keeps conversion
    // state between calls, so threads must not share one.
    thread_local CharsetConverter converter("UTF-8", "GBK");
    return converter;
}

CharsetConverter& utf8_to_gbk_converter() {
    thread_local CharsetConverter converter("GBK", "UTF-8");
    return converter;
}

// Pieces are cut only before a byte that starts a character, so each converts as it would in
// the whole text: a sequence cut short at a piece's end becomes one "?", as it does when the next
// character follows it. The GBK text is never longer than the UTF-8.
std::string utf8_to_gbk_in_pieces(std::string_view utf8,
                                  const std::function<void()>& between_pieces) {
    constexpr std::size_t piece_bytes = 1024 * 1024;
    // Without a callback the whole text converts in one pass.
    if (!between_pieces) return to_gbk(utf8);
    std::string gbk;
    gbk.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        // The end is then moved past any continuation bytes, whose top bits are 10, so the next
        // piece always starts on a lead or ASCII byte.
        std::size_t end = std::min(utf8.size(), at + piece_bytes);
        while (end < utf8.size() && (byte_at(utf8, end) & 0xC0) == 0x80) ++end;
        gbk += to_gbk(utf8.substr(at, end - at));
        at = end;
        // The callback runs only between pieces and never after the last. A text of 2.5 MiB, for
        // example, converts in three pieces and calls it twice.
        if (at < utf8.size()) between_pieces();
    }
    return gbk;
}

// Pairs a converter with the charset name it was opened for, so a cached converter can be reused
// only for the same name.
struct NamedConverter {
    std::string name;
    CharsetConverter converter;
};

// Turns a 1-based position from find into a 0-based byte index.
std::size_t index(long position) {
    return static_cast<std::size_t>(position - 1);
}

}  // namespace

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Equal lengths plus a matching prefix means the two strings are equal, with ASCII letter case
    // ignored.
    return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    }
    return true;
}

void append_percent_escaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    // High nibble first, in uppercase hex: byte 0xE4 gives "%E4".
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

void append_percent_escaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) append_percent_escaped(out, static_cast<unsigned char>(c));
}

std::string percent_decoded(std::string_view text, bool plus_is_blank) {
    const auto hex_value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        const char lower = ascii_lower(c);
        return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // '+' becomes a blank only when the caller asks for it, as in form-encoded text.
        if (plus_is_blank && text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // Two hex digits become one byte, and the index skips them. A '%' without two hex
            // digits after it is copied as it stands.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

long find(std::string_view text, std::string_view needle, long start, bool ignore_case) {
    // Starts below 1 are raised to 1. One past the end is still allowed, so an empty needle can be
    // found there.
    if (start < 1) start = 1;
    if (static_cast<unsigned long>(start) > text.size() + 1) return -1;
    // An empty needle is found at the start position itself.
    if (needle.empty()) return start;
    Matcher matcher(text, needle, ignore_case);
    const std::size_t at = matcher.next(static_cast<std::size_t>(start - 1));
    return at == npos ? -1 : static_cast<long>(at) + 1;
}

long find_last(std::string_view text, std::string_view needle, long before, bool ignore_case) {
    // before of 0 finds nothing. A negative before, or one past the text's size, searches the
    // whole text.
    if (before == 0) return -1;
    std::size_t limit = text.size();
    if (before > 0 && static_cast<unsigned long>(before) <= text.size()) {
        limit = static_cast<std::size_t>(before - 1);
    }
    // An empty needle is found just after the search limit.
    if (needle.empty()) return static_cast<long>(limit) + 1;
    Matcher matcher(text.substr(0, limit), needle, ignore_case);
    std::size_t last = npos;
    // Each search restarts one byte after the previous match, so overlapping matches count. For
    // example, "aa" in "aaa" matches at bytes 0 and 1, and the result is position 2.
    for (std::size_t at = matcher.next(0); at != npos; at = matcher.next(at + 1)) last = at;
    return last == npos ? -1 : static_cast<long>(last) + 1;
}

bool contains(std::string_view text, std::string_view needle, bool ignore_case) {
    return find(text, needle, 1, ignore_case) != -1;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    Matcher matcher(text, from, false);
    std::size_t done = 0;
    // Searching resumes after each replaced match, so matches never overlap and inserted text is
    // never searched again. For example, replacing "aa" with "b" in "aaa" gives "ba".
    for (std::size_t at = matcher.next(0); at != npos; at = matcher.next(done)) {
        result.append(text.substr(done, at - done));
        result.append(to);
        done = at + from.size();
    }
    result.append(text.substr(done));
    return result;
}

std::string trim_blanks(std::string_view text) {
    std::size_t begin = npos;
    // begin and end mark the first and last non-blank characters, so blanks inside the text are
    // kept.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = char_length(text, i);
        if (!is_blank(text, i, length)) {
            if (begin == npos) begin = i;
            end = i + length;
        }
        i += length;
    }
    return begin == npos ? std::string() : std::string(text.substr(begin, end - begin));
}

std::string remove_blanks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = char_length(text, i);
        if (!is_blank(text, i, length)) result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // Empty text gives no pieces. Leading and inner empty pieces are kept, but a trailing
    // separator adds none: "a,,b," split on "," gives "a", "" and "b".
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    Matcher matcher(text, separator, false);
    std::size_t done = 0;
    for (;;) {
        const std::size_t at = matcher.next(done);
        if (at == npos) {
            if (done < text.size()) pieces.emplace_back(text.substr(done));
            return pieces;
        }
        pieces.emplace_back(text.substr(done, at - done));
        done = at + separator.size();
    }
}

std::string text_before(std::string_view text, std::string_view marker, long from,
                        bool ignore_case) {
    // Start positions below 1 are raised to 1. The result is everything before the marker's first
    // match from that position on.
    const long found = find(text, marker, std::max(from, 1L), ignore_case);
    if (found == -1) return {};
    return std::string(text.substr(0, index(found)));
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long from, bool ignore_case) {
    // The marker word is converted to GBK once. Every occurrence of it in the start or end marker
    // becomes a double quote before searching.
    static const std::string quote_word = gbk("#引号");
    const std::string start_marker = replace_all(start, quote_word, "\"");
    const std::string end_marker = replace_all(end, quote_word, "\"");
    const long found = find(text, start_marker, std::max(from, 1L), ignore_case);
    if (found == -1) return {};
    // after is the 1-based position just past the start marker. The end marker is searched from
    // there, so it can never overlap the start.
    const long after = found + static_cast<long>(start_marker.size());
    const long stop = find(text, end_marker, after, ignore_case);
    if (stop == -1) return {};
    // With text "x[ab]y", start "[" and end "]": found is 2, after is 3, stop is 5, and the result
    // is "ab".
    return std::string(text.substr(index(after), static_cast<std::size_t>(stop - after)));
}

std::string text_after_last(std::string_view text, std::string_view marker, long before,
                            bool ignore_case) {
    const long found = find_last(text, marker, before, ignore_case);
    if (found == -1) return {};
    // The result runs from the end of the last match to the end of the whole text, not only up to
    // before.
    return std::string(text.substr(index(found) + marker.size()));
}

std::vector<std::string> split_characters(std::string_view text) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < text.size();) {
        // Besides GBK pairs, a CR LF pair is also kept together as one piece.
        const bool pair = i + 1 < text.size() && (is_lead_byte(byte_at(text, i)) ||
                                                  (text[i] == '\r' && text[i + 1] == '\n'));
        const std::size_t length = pair ? 2 : 1;
        pieces.emplace_back(text.substr(i, length));
        i += length;
    }
    return pieces;
}

std::string remove_duplicates(std::string_view text, std::string_view separator) {
    const std::vector<std::string> members =
        separator.empty() ? split_characters(text) : split(text, separator);
    // Views into `members`, which outlives the set.
    std::unordered_set<std::string_view> seen;
    std::string output;
    for (const std::string& member : members) {
        // The first occurrence of each member wins; later duplicates are dropped.
        if (!seen.insert(member).second) continue;
        output += member;
        // The separator follows every kept member, and the trailing one is trimmed below. For
        // example, "a,b,a" with "," gives "a,b".
        output += separator;
    }
    if (!separator.empty() && output.ends_with(separator)) {
        output.resize(output.size() - separator.size());
    }
    return output;
}

long find_member(const std::vector<std::string>& list, std::string_view text) {
    // The result is a 1-based index into the list, or -1 when the text is not in it.
    const auto found = std::find(list.begin(), list.end(), text);
    return found == list.end() ? -1 : static_cast<long>(found - list.begin()) + 1;
}

long long integer_value(std::string_view text) {
    // Leading blanks of either width are skipped, and the sign may be full-width, like the digits.
    std::size_t i = skip_blanks(text);
    bool negative = false;
    if (i < text.size()) {
        const std::size_t length = char_length(text, i);
        const char c = half_width(text, i, length);
        if (c == '+' || c == '-') {
            negative = c == '-';
            i += length;
        }
    }
    // Accumulated towards the sign so that the most negative value is reachable; saturates.
    constexpr long long max = std::numeric_limits<long long>::max();
    constexpr long long min = std::numeric_limits<long long>::min();
    long long value = 0;
    while (i < text.size()) {
        const std::size_t length = char_length(text, i);
        const char c = half_width(text, i, length);
        if (!is_digit(c)) break;
        const int digit = c - '0';
        if (negative) {
            // Once a limit is reached the value stays saturated for every further digit. Parsing
            // stops at the first non-digit: "12abc" gives 12, and "" gives 0.
            value = value < (min + digit) / 10 ? min : value * 10 - digit;
        } else {
            value = value > (max - digit) / 10 ? max : value * 10 + digit;
        }
        i += length;
    }
    return value;
}

double number_value(std::string_view text) {
    std::size_t i = skip_blanks(text);
    bool negative = false;
    // Unlike integer_value, only half-width signs and digits are accepted here.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t begin = i;
    std::size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
    }
    // Text with no digit at all, such as "." or "e5", reads as 0.
    if (digits == 0) return 0.0;
    // An exponent is taken only when a digit follows the e and its sign, so "1e" reads as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            i = j;
            while (i < text.size() && is_digit(text[i])) ++i;
        }
    }
    const std::string_view number = text.substr(begin, i - begin);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // On overflow from_chars leaves value untouched, so the result is worked out from the digits
    // instead.
    if (result.ec == std::errc::result_out_of_range) return out_of_range_value(number, negative);
    return negative ? -value : value;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    // from_chars alone would take a leading minus sign.
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for 64 bits, such as "99999999999999999999", give no value.
    if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string number_text(double value) {
    // General format with 13 significant digits: 0.1 + 0.2 prints as "0.3", and 1e20 prints as
    // "1e+20".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

std::string decimal(long long value) {
    // Large enough for the longest long long, which is 20 characters with its sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string to_utf8(std::string_view gbk) {
    // ASCII bytes are the same in GBK and UTF-8, so they are copied without a converter.
    if (is_ascii(gbk)) return std::string(gbk);
    std::string out;
    gbk_to_utf8_converter().convert(gbk, out, gbk_unit);
    return out;
}

std::string to_gbk(std::string_view utf8) {
    if (is_ascii(utf8)) return std::string(utf8);
    std::string out;
    utf8_to_gbk_converter().convert(utf8, out, utf8_unit);
    return out;
}

std::optional<std::string> first_not_in_gbk(std::string_view utf8) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        if (byte_at(utf8, at) < 0x80) {
            ++at;
            continue;
        }
        const std::string_view character = utf8.substr(at, utf8_unit(utf8.substr(at)));
        // A result of "?" means the converter had no GBK form for the character. An actual "?" is
        // ASCII and is skipped above, so it never reaches this test.
        if (to_gbk(character) == "?") return std::string(character);
        at += character.size();
    }
    return std::nullopt;
}

bool charset_to_gbk(std::string_view bytes, const char* from, std::string& out,
                    const std::function<void()>& between_pieces) {
    // "//" would hand iconv flags such as //IGNORE from a page; no charset name holds a "/".
    if (from == nullptr || *from == 0 || std::strchr(from, '/') != nullptr) return false;
    const std::string_view name(from);
    // UTF-8 input goes straight to GBK, in pieces when between_pieces is given.
    if (equals_ignoring_case(name, "utf-8") || equals_ignoring_case(name, "utf8")) {
        if (!utf8_to_gbk_converter().valid()) return false;
        out = utf8_to_gbk_in_pieces(bytes, between_pieces);
        return true;
    }
    // Pages labelled GB2312 are nearly always GBK, which is its superset.
    if (equals_ignoring_case(name, "gbk") || equals_ignoring_case(name, "gb2312") ||
        equals_ignoring_case(name, "cp936")) {
        if (!gbk_to_utf8_converter().valid()) return false;
        // GBK input goes through UTF-8 and back, so each invalid sequence comes out as one "?".
        out = to_gbk(to_utf8(bytes));
        return true;
    }
    // The last other charset used is kept per thread, and switching to a different name opens a
    // new converter.
    thread_local std::optional<NamedConverter> last;
    if (!last || last->name != from) {
        CharsetConverter converter("UTF-8", from);
        if (!converter.valid()) return false;
        last.emplace(NamedConverter{from, std::move(converter)});
    }
    std::string utf8;
    // Bytes the source charset refuses are skipped one at a time, because this code does not know
    // that charset's sequence lengths.
    last->converter.convert(bytes, utf8, byte_unit);
    // The conversion counts as done even when characters were replaced.
    out = to_gbk(utf8);
    return true;
}

std::string gbk(std::string_view utf8_literal) {
    // For UTF-8 literals in source code that must be compared with or inserted into GBK text.
    return to_gbk(utf8_literal);
}

}  // namespace lorevane::text
