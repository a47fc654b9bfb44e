/*
 * Measures and walks UTF-8 byte strings: the well-formed prefix, the character count, the byte
 * offset of a character, and the start of the character an offset falls in. Validation checks
 * whole sequences. The other three functions only tell continuation bytes (10xxxxxx) from other
 * bytes, so they give counts and offsets for any text without rejecting it.
 */
#include "text/utf8_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lorevane::text {

std::size_t valid_utf8_prefix(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Eight ASCII bytes at a time: most of a book's line ends, digits and punctuation.
        if (at + 8 <= size) {
            std::uint64_t word = 0;
            // The word is assembled byte by byte, which needs no aligned load; any byte with its
            // top bit set sends this step on to the per-character check.
            for (int i = 0; i < 8; ++i) word |= std::uint64_t{bytes[at + i]} << (8 * i);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0, C1, F5-FF and a stray continuation byte start no sequence, so the prefix ends before
        // them.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return at;
        }
        // A failure returns the start of the sequence, so the prefix always ends on a whole
        // character; a sequence cut off by the end of the text counts as a failure.
        if (size - at < length) return at;
        // Only the first continuation byte gets the narrowed range.
        if (bytes[at + 1] < low || bytes[at + 1] > high) return at;
        for (std::size_t i = 2; i < length; ++i) {
            if ((bytes[at + i] & 0xC0) != 0x80) return at;
        }
        at += length;
    }
    return size;
}

std::size_t utf8_length(std::string_view text) {
    // Every byte but a continuation byte (10xxxxxx) begins a character. Eight bytes a step: a
    // byte's top bit, where the bit below it is clear, marks a continuation byte.
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t continuations = 0;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word = 0;
        // memcpy reads eight bytes without needing alignment, and the per-byte test holds whatever
        // the byte order. Example: "中" is E4 B8 AD, where B8 and AD are continuations, so the
        // count is 3 - 2 = 1.
        std::memcpy(&word, at, sizeof word);
        continuations +=
            static_cast<std::size_t>(std::popcount(word & ~(word << 1) & 0x8080808080808080ULL));
    }
    for (; at < end; ++at) {
        if ((static_cast<unsigned char>(*at) & 0xC0) == 0x80) ++continuations;
    }
    return text.size() - continuations;
}

std::size_t utf8_offset(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            // Example: "a中b" with 2 gives 4, the offset of "b"; asking for more characters than
            // the text has gives its size.
            if (characters == 0) return at;
            --characters;
        }
    }
    return text.size();
}

std::size_t utf8_character_start(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    // An offset at the end stays there; otherwise it steps back over continuation bytes, so offset
    // 3 in "a中" moves to 1.
    while (offset > 0 && offset < text.size() &&
           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

}  // namespace lorevane::text
