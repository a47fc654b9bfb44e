#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text inside the program is GBK bytes. Positions are 1-based byte positions and -1 means
// "not found". Searches walk the text character by character, so a match never starts on
// the second byte of a double-byte character. Case folding touches ASCII letters only.
namespace lorevane::text {

// A counted byte buffer (a response body, an image file).
using Bytes = std::vector<std::uint8_t>;

// True for a byte that starts a double-byte GBK character (when another byte follows it).
constexpr bool is_lead_byte(unsigned char byte) {
    return byte >= 0x81;
}

// True when the two bytes form one double-byte GBK character: a lead byte of 0x81-0xFE and a
// second byte of 0x40-0xFE other than 0x7F. Any other byte from 0x81 up starts no character.
constexpr bool is_gbk_pair(unsigned char lead, unsigned char second) {
    return lead >= 0x81 && lead <= 0xFE && second >= 0x40 && second <= 0xFE && second != 0x7F;
}

// ASCII case folding; every other byte stays as it is. Byte-wise helpers built on these fold
// only ASCII letters, so they suit ASCII keys (header names, charset names, search keywords of
// the demo site) but not GBK text, whose second bytes may look like letters.
char ascii_lower(char c);
char ascii_upper(char c);
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// Appends "%XX", the byte in upper-case hexadecimal; the second form escapes every byte of
// `bytes` so. Every percent escape of an address is written by these.
void append_percent_escaped(std::string& out, unsigned char byte);
void append_percent_escaped(std::string& out, std::string_view bytes);
// Every "%XX" (either case of hex digit) as the byte it stands for; a "%" without two hex digits
// after it stays as it is. With `plus_is_blank` (a query's values), "+" is a blank too.
std::string percent_decoded(std::string_view text, bool plus_is_blank = false);

// First occurrence of `needle` at or after position `start` (values below 1 count as 1).
// An empty needle is found at `start` when `start` lies within the text or one past it.
long find(std::string_view text, std::string_view needle, long start = 1, bool ignore_case = false);

// Last occurrence of `needle` that lies wholly before position `before` (default: one past
// the end, so the whole text is searched; any negative value or one beyond that means the same).
// Nothing lies before position 0. An empty needle is found at `before`, or one past the end.
long find_last(std::string_view text, std::string_view needle, long before = -1,
               bool ignore_case = false);

bool contains(std::string_view text, std::string_view needle, bool ignore_case = false);

// Exact, case-sensitive replacement of every occurrence, left to right. An empty `from`
// changes nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Blanks are the ASCII space and the full-width space (A1 A1); tabs are not blanks.
std::string trim_blanks(std::string_view text);
std::string remove_blanks(std::string_view text);

// The text before the first `marker` at or after position `from` (values below 1 count as 1),
// or empty text when the marker does not occur.
std::string text_before(std::string_view text, std::string_view marker, long from = 1,
                        bool ignore_case = false);

// The text between the first `start` marker (searched from `from`) and the next `end` marker
// after it, or empty text when either is missing. "#引号" in a marker stands for a double quote.
std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long from = 1, bool ignore_case = false);

// Everything after the last occurrence of `marker` that lies wholly before position `before`
// (1-based; -1 means one past the end), or empty text when there is none.
std::string text_after_last(std::string_view text, std::string_view marker, long before = -1,
                            bool ignore_case = false);

// Pieces between separators, in order. An empty piece between two separators or before a
// leading separator is a member; a trailing separator adds no empty last member; an empty
// text has no members. An empty separator gives the whole text as the one member.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// The characters of GBK text: a double-byte character or a CR LF pair is one piece.
std::vector<std::string> split_characters(std::string_view text);

// The members of `text` (split at `separator`, or its characters when there is none) with
// every repeat of an earlier member left out, joined again by `separator`.
std::string remove_duplicates(std::string_view text, std::string_view separator = {});

// 1-based index of the first member equal to `text`, or -1.
long find_member(const std::vector<std::string>& list, std::string_view text);

// Full-width digits and signs count as half-width; leading blanks and one sign are skipped,
// then the digits up to the first other character are read. No leading digit gives 0.
long long integer_value(std::string_view text);

// Leading blanks skipped, then the longest leading decimal number (sign, digits, point,
// exponent). Text that does not begin with a number gives 0.
double number_value(std::string_view text);

// A whole decimal number of ASCII digits only (no sign, no blank), or none when the text is
// empty, holds anything else or does not fit.
std::optional<std::int64_t> whole_number(std::string_view text);

// At most 13 significant digits, trailing zeros and point dropped ("%.13g").
std::string number_text(double value);

// Decimal text of an integer.
std::string decimal(long long value);

// GBK <-> UTF-8. A character the target lacks becomes "?"; an invalid sequence becomes "?"
// and the rest of the text survives.
std::string to_utf8(std::string_view gbk);
std::string to_gbk(std::string_view utf8);

// The first character of UTF-8 text that GBK lacks, or the first invalid sequence: what to_gbk
// would turn into "?". None when the whole text converts.
std::optional<std::string> first_not_in_gbk(std::string_view utf8);

// Converts bytes from the charset `from` (an iconv name such as "utf-8" or "big5") to GBK.
// Returns false, leaving `out` untouched, when iconv does not know the charset. Given
// `between_pieces`, UTF-8 is converted about a MiB at a time and it is called between pieces (a
// window's program lets its messages run there): the first use of the memory that the text of a
// 16 MiB page takes costs a tenth of a second.
bool charset_to_gbk(std::string_view bytes, const char* from, std::string& out,
                    const std::function<void()>& between_pieces = {});

// A UTF-8 literal of the source as GBK text: gbk("小说类别：").
std::string gbk(std::string_view utf8_literal);

}  // namespace lorevane::text
