#include "pattern/utf8_subject.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/charset_converter.h"

namespace lorevane::pattern {
namespace {

// Unicode values of GBK, read from iconv once. A table lookup per character keeps the
// conversion cheap enough to run over every page, and tells exactly which GBK bytes made each
// UTF-8 character.
struct GbkTable {
    // Index: (lead << 8 | trail) - 0x8000; 0 where GBK defines no character.
    std::array<char16_t, 0x8000> double_byte{};
    char16_t single_80 = 0;  // the one single-byte code above ASCII (the euro sign)
};

// The one character that iconv makes of `bytes`, or 0 when it makes anything else.
char16_t decode(text::CharsetConverter& converter, std::string_view bytes) {
    std::string out;
    converter.convert(bytes, out, [](std::string_view rest) { return rest.size(); });
    const auto unit = [&out](std::size_t i) { return static_cast<char16_t>(out[i] & 0x3F); };
    const auto lead = out.empty() ? 0 : static_cast<unsigned char>(out[0]);
    // Only two- and three-byte forms: an ASCII value would make an overlong form.
    if (out.size() == 2 && lead >= 0xC2 && lead < 0xE0) {
        return static_cast<char16_t>((lead & 0x1F) << 6 | unit(1));
    }
    if (out.size() == 3 && lead >= 0xE0 && lead < 0xF0) {
        return static_cast<char16_t>((lead & 0x0F) << 12 | unit(1) << 6 | unit(2));
    }
    return 0;
}

GbkTable build_table() {
    GbkTable table;
    text::CharsetConverter converter("UTF-8", "GBK");
    table.single_80 = decode(converter, "\x80");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            table.double_byte[(lead << 8 | trail) - 0x8000] = decode(converter, {pair, 2});
        }
    }
    return table;
}

const GbkTable& gbk_table() {
    static const GbkTable table = build_table();
    return table;
}

constexpr std::uint64_t ascii_mask = 0x8080808080808080u;

bool is_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

}  // namespace

Utf8Subject::Utf8Subject(std::string_view gbk)
    // One GBK byte never needs more than three UTF-8 bytes (0x80 is the euro sign).
    : utf8_(std::make_unique_for_overwrite<char[]>(gbk.size() * 3 + 1)),
      gbk_offsets_(std::make_unique_for_overwrite<std::uint32_t[]>(gbk.size() * 3 + 1)) {
    const GbkTable& table = gbk_table();
    char* out = utf8_.get();
    std::uint32_t* offsets = gbk_offsets_.get();
    const std::size_t length = gbk.size();
    std::size_t u = 0;
    std::size_t g = 0;
    while (g < length) {
        // Pages are mostly ASCII markup: copy it eight bytes at a time.
        while (g + 8 <= length) {
            std::uint64_t word = 0;
            std::memcpy(&word, gbk.data() + g, 8);
            if ((word & ascii_mask) != 0) break;
            std::memcpy(out + u, &word, 8);
            for (std::size_t i = 0; i < 8; ++i) offsets[u + i] = static_cast<std::uint32_t>(g + i);
            u += 8;
            g += 8;
        }
        if (g == length) break;
        const auto byte = static_cast<unsigned char>(gbk[g]);
        const auto at = static_cast<std::uint32_t>(g);
        if (byte < 0x80) {
            out[u] = static_cast<char>(byte);
            offsets[u++] = at;
            ++g;
            continue;
        }
        char16_t code = 0;
        std::size_t width = 1;
        if (byte == 0x80) {
            code = table.single_80;
        } else if (byte != 0xFF && g + 1 < length) {
            const auto trail = static_cast<unsigned char>(gbk[g + 1]);
            if (is_trail_byte(trail)) {
                width = 2;
                code = table.double_byte[(byte << 8 | trail) - 0x8000];
            }
        }
        g += width;
        if (code == 0) {
            out[u] = '?';
            offsets[u++] = at;
        } else if (code < 0x800) {
            out[u] = static_cast<char>(0xC0 | code >> 6);
            out[u + 1] = static_cast<char>(0x80 | (code & 0x3F));
            offsets[u] = offsets[u + 1] = at;
            u += 2;
        } else {
            out[u] = static_cast<char>(0xE0 | code >> 12);
            out[u + 1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[u + 2] = static_cast<char>(0x80 | (code & 0x3F));
            offsets[u] = offsets[u + 1] = offsets[u + 2] = at;
            u += 3;
        }
    }
    offsets[u] = static_cast<std::uint32_t>(length);
    size_ = u;
}

}  // namespace lorevane::pattern
