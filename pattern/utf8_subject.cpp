#include "pattern/utf8_subject.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "pattern/gbk_table.h"

namespace lorevane::pattern {
namespace {

constexpr std::uint64_t ascii_mask = 0x8080808080808080u;
constexpr std::size_t checkpoint_spacing = 32;
// GBK bytes that Utf8Subject::convert converts between two questions to keep_going: a few
// milliseconds' work, most of it the first touch of the memory written.
constexpr std::size_t piece_bytes = 1024 * 1024;

bool is_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Whether the eight bytes at `at` are all ASCII. Pages are mostly ASCII markup, and the walks
// below take it eight bytes at a time.
bool ascii_word(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    return (word & ascii_mask) == 0;
}

// Bytes of the GBK character at `at`: two for a lead byte with a trail byte after it, else one.
// A defined pair, an undefined pair and a lone byte each become one UTF-8 character.
std::size_t gbk_width(std::string_view gbk, std::size_t at) {
    const auto byte = static_cast<unsigned char>(gbk[at]);
    if (byte < 0x81 || byte == 0xFF || at + 1 >= gbk.size()) return 1;
    return is_trail_byte(static_cast<unsigned char>(gbk[at + 1])) ? 2 : 1;
}

// Bytes of the UTF-8 character that starts with `lead`; the converted text holds one- to
// three-byte forms only.
std::size_t utf8_width(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
}

// At least the length of the UTF-8 text: a character of two GBK bytes takes at most three bytes of
// UTF-8, the single byte 0x80 (the euro sign) three, any other byte at most one. A loop without
// branches, so that the compiler can run it over many bytes at once.
std::size_t utf8_bound(std::string_view gbk) {
    std::size_t bound = 0;
    for (const char c : gbk) {
        const auto byte = static_cast<unsigned char>(c);
        bound += 1u + (byte >> 7) + (byte == 0x80 ? 1u : 0u);
    }
    return bound;
}

}  // namespace

Utf8Subject::Utf8Subject(std::string_view gbk, Unconverted) : gbk_(gbk) {
    const std::size_t bound = utf8_bound(gbk);
    utf8_ = std::make_unique_for_overwrite<char[]>(bound + 1);
    checkpoints_ = std::make_unique_for_overwrite<std::uint32_t[]>(bound / checkpoint_spacing + 1);
}

Utf8Subject::Utf8Subject(std::string_view gbk) : Utf8Subject(gbk, Unconverted{}) {
    convert_to(gbk.size());
}

std::optional<Utf8Subject> Utf8Subject::convert(std::string_view gbk,
                                                const std::function<bool()>& keep_going) {
    std::optional<Utf8Subject> subject(Utf8Subject(gbk, Unconverted{}));
    while (subject->converted_ < gbk.size()) {
        subject->convert_to(std::min(gbk.size(), subject->converted_ + piece_bytes));
        if (subject->converted_ < gbk.size() && !keep_going()) return std::nullopt;
    }
    return subject;
}

void Utf8Subject::convert_to(std::size_t end) {
    const GbkTable& table = gbk_table;
    const std::string_view gbk = gbk_;
    char* out = utf8_.get();
    std::uint32_t* checkpoints = checkpoints_.get();
    std::size_t u = size_;
    std::size_t g = converted_;
    // Each step below writes at most eight bytes, so it passes at most one checkpoint.
    std::size_t next = next_checkpoint_;
    while (g < end) {
        while (g + 8 <= end && ascii_word(gbk, g)) {
            std::memcpy(out + u, gbk.data() + g, 8);
            if (u + 8 > next) {
                checkpoints[next / checkpoint_spacing] = static_cast<std::uint32_t>(g + (next - u));
                next += checkpoint_spacing;
            }
            u += 8;
            g += 8;
        }
        if (g == end) break;
        const auto byte = static_cast<unsigned char>(gbk[g]);
        const std::size_t width = gbk_width(gbk, g);
        char16_t code = byte;
        if (byte >= 0x80) {
            const auto trail = width == 2 ? static_cast<unsigned char>(gbk[g + 1]) : 0u;
            code = byte == 0x80 ? table.single_80
                   : width == 2 ? table.double_byte[(byte << 8 | trail) - 0x8000]
                                : char16_t{0};
            if (code == 0) code = '?';
        }
        std::size_t written = 0;
        if (code < 0x80) {
            out[u] = static_cast<char>(code);
            written = 1;
        } else if (code < 0x800) {
            out[u] = static_cast<char>(0xC0 | code >> 6);
            out[u + 1] = static_cast<char>(0x80 | (code & 0x3F));
            written = 2;
        } else {
            out[u] = static_cast<char>(0xE0 | code >> 12);
            out[u + 1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[u + 2] = static_cast<char>(0x80 | (code & 0x3F));
            written = 3;
        }
        if (u + written > next) {
            checkpoints[next / checkpoint_spacing] = static_cast<std::uint32_t>(g);
            next += checkpoint_spacing;
        }
        u += written;
        g += width;
    }
    size_ = u;
    converted_ = g;
    next_checkpoint_ = next;
}

std::uint32_t Utf8Subject::gbk_offset(std::size_t offset) const {
    if (offset >= size_) return static_cast<std::uint32_t>(gbk_.size());
    std::size_t u = offset / checkpoint_spacing * checkpoint_spacing;
    std::size_t g = checkpoints_[offset / checkpoint_spacing];
    // The checkpoint names the character that holds byte u: start from its first byte.
    while ((static_cast<unsigned char>(utf8_[u]) & 0xC0) == 0x80) --u;
    while (u < offset) {
        // Eight ASCII bytes of GBK are the same eight bytes of UTF-8.
        if (offset - u >= 8 && g + 8 <= gbk_.size() && ascii_word(gbk_, g)) {
            u += 8;
            g += 8;
            continue;
        }
        u += utf8_width(utf8_[u]);
        g += gbk_width(gbk_, g);
    }
    return static_cast<std::uint32_t>(g);
}

}  // namespace lorevane::pattern
