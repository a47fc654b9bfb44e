#include "books/text_encoding.h"

#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "books/large_buffer.h"
#include "books/uchardet_library.h"
#include "text/charset_converter.h"
#include "text/gbk_text.h"
#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_mark = "\xFF\xFE";
constexpr std::string_view utf16be_mark = "\xFE\xFF";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
// From this size on, a text's scans that do not depend on each other run on threads of their
// own.
constexpr std::size_t side_by_side = std::size_t{1} << 20;

struct Named {
    Encoding encoding;
    const char* name;  // as the user sees it and iconv knows it
};
constexpr std::array<Named, 5> encodings = {{{Encoding::utf8, "UTF-8"},
                                             {Encoding::gb18030, "GB18030"},
                                             {Encoding::big5, "Big5"},
                                             {Encoding::utf16le, "UTF-16LE"},
                                             {Encoding::utf16be, "UTF-16BE"}}};

std::string_view mark_of(Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8:
            return utf8_mark;
        case Encoding::utf16le:
            return utf16le_mark;
        case Encoding::utf16be:
            return utf16be_mark;
        case Encoding::gb18030:
        case Encoding::big5:
            break;
    }
    return {};
}

// What a double-byte charset makes of the bytes: sequences it does not define, and characters
// that text in it seldom holds.
struct Tally {
    std::size_t invalid = 0;
    std::size_t rare = 0;
    bool operator==(const Tally&) const = default;
};

bool between(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// GB text keeps to GB2312's rows (symbols in A1-A9, hanzi in B0-F7, both with second bytes
// A1-FE); the rest of GBK and the four-byte codes are rare in it. Big5 read as GB falls there
// for every character whose second byte is below A1.
Tally gb_tally(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    Tally tally;
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
        } else if (lead == 0x80 || lead == 0xFF || at + 1 == size) {
            ++tally.invalid;
            ++at;
        } else if (const unsigned char second = bytes[at + 1]; between(second, 0x30, 0x39)) {
            if (at + 3 < size && between(bytes[at + 2], 0x81, 0xFE) &&
                between(bytes[at + 3], 0x30, 0x39)) {
                ++tally.rare;
                at += 4;
            } else {
                ++tally.invalid;
                ++at;
            }
        } else if (between(second, 0x40, 0xFE) && second != 0x7F) {
            // Counted without a branch: which characters are rare follows no pattern the
            // processor could predict.
            const bool gb2312 =
                second >= 0xA1 && (between(lead, 0xA1, 0xA9) | between(lead, 0xB0, 0xF7));
            tally.rare += !gb2312;
            at += 2;
        } else {
            ++tally.invalid;
            ++at;
        }
    }
    return tally;
}

// Big5 text keeps mostly to the common hanzi (A440-C67E) and the symbols; the less common
// hanzi from C940 on are rare in it, and C6A1-C8FE, A3C0-A3FE and what follows F9D5 hold no
// character. GB text read as Big5 lands in both for much of its hanzi.
Tally big5_tally(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    Tally tally;
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const unsigned char second = at + 1 < size ? bytes[at + 1] : 0;
        if (!between(lead, 0xA1, 0xF9) ||
            !(between(second, 0x40, 0x7E) || between(second, 0xA1, 0xFE))) {
            ++tally.invalid;
            ++at;
            continue;
        }
        const unsigned code = unsigned{lead} << 8 | second;
        // Without a branch, as in gb_tally.
        const bool undefined = (code - 0xC6A1 <= 0xC8FE - 0xC6A1) |
                               (code - 0xA3C0 <= 0xA3FE - 0xA3C0) | (code > 0xF9D5);
        tally.invalid += undefined;
        tally.rare += !undefined & (lead >= 0xC9);
        at += 2;
    }
    return tally;
}

struct DetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_library()->destroy(detector); }
};

// What the charset detector makes of the whole text: Big5, GB18030, or neither.
std::optional<Encoding> detector_opinion(std::string_view text) {
    const UchardetLibrary* library = uchardet_library();
    if (library == nullptr) return std::nullopt;
    const std::unique_ptr<uchardet, DetectorDeleter> detector(library->create());
    if (!detector || library->handle_data(detector.get(), text.data(), text.size()) != 0)
        return std::nullopt;
    library->data_end(detector.get());
    const std::string_view charset = library->get_charset(detector.get());
    if (text::equals_ignoring_case(charset, "BIG5")) return Encoding::big5;
    if (text::starts_with_ignoring_case(charset, "GB") || text::equals_ignoring_case(charset, "HZ"))
        return Encoding::gb18030;
    return std::nullopt;
}

Encoding big5_or_gb(std::string_view text) {
    // The two tallies are scans of the whole text that do not depend on each other: a long
    // text's are made side by side.
    Tally big5;
    std::optional<std::thread> other;
    if (text.size() >= side_by_side) {
        try {
            other.emplace([&big5, text] { big5 = big5_tally(text); });
        } catch (const std::system_error&) {
            // No thread to be had: one after the other.
        }
    }
    const Tally gb = gb_tally(text);
    if (other)
        other->join();
    else
        big5 = big5_tally(text);
    if (gb.invalid != big5.invalid)
        return gb.invalid < big5.invalid ? Encoding::gb18030 : Encoding::big5;
    if (gb.rare != big5.rare) return gb.rare < big5.rare ? Encoding::gb18030 : Encoding::big5;
    return detector_opinion(text).value_or(Encoding::gb18030);
}

// A UTF-16 character's high byte in Chinese text: 00 for ASCII, 20 for curly quotes
// (2018-201D), 30 for CJK punctuation (3000-303F), 4E-9F for hanzi, FF for full-width forms.
bool chinese_high_byte(unsigned char byte) {
    return (byte == 0x00) | (byte == 0x20) | (byte == 0x30) |
           (static_cast<unsigned char>(byte - 0x4E) <= 0x9F - 0x4E) | (byte == 0xFF);
}

// How many of the bytes at even and at odd offsets chinese_high_byte takes, how many are zero,
// and how many each parity has.
struct ParityShares {
    std::array<std::size_t, 2> high{};
    std::array<std::size_t, 2> zero{};
    std::array<std::size_t, 2> bytes{};

    // Two bytes a step, each count in a variable of its own: the compiler makes one vector
    // pass of it.
    explicit ParityShares(std::string_view text) {
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t pairs = text.size() / 2;
        std::size_t high_even = 0;
        std::size_t high_odd = 0;
        std::size_t zero_even = 0;
        std::size_t zero_odd = 0;
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const unsigned char even = data[2 * pair];
            const unsigned char odd = data[2 * pair + 1];
            high_even += chinese_high_byte(even);
            high_odd += chinese_high_byte(odd);
            zero_even += even == 0;
            zero_odd += odd == 0;
        }
        if (text.size() % 2 != 0) {
            const unsigned char last = data[text.size() - 1];
            high_even += chinese_high_byte(last);
            zero_even += last == 0;
        }
        high = {high_even, high_odd};
        zero = {zero_even, zero_odd};
        bytes = {text.size() - pairs, pairs};
    }
    bool nearly_all_high(std::size_t parity) const {
        return bytes[parity] > 0 && high[parity] * 10 >= bytes[parity] * 9;
    }
    bool spread(std::size_t parity) const { return high[parity] * 2 < bytes[parity]; }
};

Encoding utf16_with_high_bytes_at(std::size_t parity) {
    return parity == 1 ? Encoding::utf16le : Encoding::utf16be;
}

// UTF-16 without a mark: ASCII characters (line ends, blanks, digits) put a zero byte at every
// odd offset in little-endian text and every even one in big-endian. A hanzi whose code ends in
// 00 (一 is 4E00) puts one at the other parity, so the parity with the zeros must also be the
// one that holds the characters' high bytes. Text in any other encoding holds no zero byte.
std::optional<Encoding> utf16_by_zero_bytes(const ParityShares& shares) {
    for (const std::size_t parity : {std::size_t{1}, std::size_t{0}}) {
        if (shares.zero[parity] > 2 * shares.zero[1 - parity] && shares.nearly_all_high(parity))
            return utf16_with_high_bytes_at(parity);
    }
    return std::nullopt;
}

// UTF-16 without a mark or any ASCII, so without zero bytes to tell it: the bytes at one parity,
// the characters' high bytes, are nearly all chinese_high_byte, and those at the other, the low
// bytes, are spread. GB and Big5 lead bytes of common hanzi lie above 9F, and UTF-8 has no
// fixed parity, so neither gives this.
std::optional<Encoding> utf16_by_high_bytes(const ParityShares& shares) {
    constexpr std::size_t fewest_characters = 8;
    if (shares.bytes[1] < fewest_characters) return std::nullopt;
    for (const std::size_t parity : {std::size_t{1}, std::size_t{0}}) {
        if (shares.nearly_all_high(parity) && shares.spread(1 - parity))
            return utf16_with_high_bytes_at(parity);
    }
    return std::nullopt;
}

std::size_t two_bytes(std::string_view) {
    return 2;
}

// A sequence GB18030 does not define: its lead byte alone, unless the lead and what follows
// have the shape of a character that is merely unassigned.
std::size_t gb18030_unit(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    if (rest.size() >= 4 && between(byte(0), 0x81, 0xFE) && between(byte(1), 0x30, 0x39) &&
        between(byte(2), 0x81, 0xFE) && between(byte(3), 0x30, 0x39))
        return 4;
    if (rest.size() >= 2 && between(byte(0), 0x81, 0xFE) && between(byte(1), 0x40, 0xFE) &&
        byte(1) != 0x7F)
        return 2;
    return 1;
}

std::size_t big5_unit(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    if (rest.size() >= 2 && between(byte(0), 0x81, 0xFE) &&
        (between(byte(1), 0x40, 0x7E) || between(byte(1), 0xA1, 0xFE)))
        return 2;
    return 1;
}

// CR LF and a lone CR become LF, in place. Text with LF ends alone is not rewritten.
void to_line_feeds(std::string& text) {
    const std::size_t first = text.find('\r');
    if (first == std::string::npos) return;
    std::size_t out = first;
    for (std::size_t at = first; at < text.size(); ++at) {
        if (text[at] == '\r') {
            text[out++] = '\n';
            if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
        } else {
            text[out++] = text[at];
        }
    }
    text.resize(out);
}

// The encoding told by a byte-order mark, by where the zero bytes fall, by being strict UTF-8
// whole, or by UTF-16's high bytes; none for GB or Big5, which only the tallies tell apart.
std::optional<EncodingGuess> guess_by_marks_and_form(std::string_view bytes) {
    if (bytes.starts_with(utf8_mark))
        return EncodingGuess{Encoding::utf8, EncodingEvidence::byte_order_mark};
    if (bytes.starts_with(utf16le_mark))
        return EncodingGuess{Encoding::utf16le, EncodingEvidence::byte_order_mark};
    if (bytes.starts_with(utf16be_mark))
        return EncodingGuess{Encoding::utf16be, EncodingEvidence::byte_order_mark};
    // Zero bytes first: UTF-16 of ASCII and of many hanzi is well-formed UTF-8 byte for byte,
    // and text in any other encoding holds no zero byte.
    const ParityShares shares(bytes);
    if (const auto utf16 = utf16_by_zero_bytes(shares))
        return EncodingGuess{*utf16, EncodingEvidence::zero_bytes};
    if (text::is_valid_utf8(bytes))
        return EncodingGuess{Encoding::utf8, EncodingEvidence::valid_utf8};
    if (const auto utf16 = utf16_by_high_bytes(shares))
        return EncodingGuess{*utf16, EncodingEvidence::high_bytes};
    return std::nullopt;
}

// `bytes` decoded in `decoded.encoding` into `decoded`: without a mark, with LF line ends.
void decode_in(std::string_view bytes, DecodedText& decoded) {
    if (const std::string_view mark = mark_of(decoded.encoding);
        !mark.empty() && bytes.starts_with(mark))
        bytes.remove_prefix(mark.size());

    // Text guessed as UTF-8 because it is valid has been checked whole already.
    if (decoded.encoding == Encoding::utf8 &&
        (decoded.evidence == EncodingEvidence::valid_utf8 || text::is_valid_utf8(bytes))) {
        reserve_large(decoded.text, bytes.size());
        decoded.text.assign(bytes);
    } else {
        text::CharsetConverter::UnitLength unit = text::CharsetConverter::one_byte;
        switch (decoded.encoding) {
            case Encoding::gb18030:
                unit = gb18030_unit;
                break;
            case Encoding::big5:
                unit = big5_unit;
                break;
            case Encoding::utf16le:
            case Encoding::utf16be:
                unit = two_bytes;
                break;
            case Encoding::utf8:
                break;
        }
        text::CharsetConverter converter("UTF-8", encoding_name(decoded.encoding));
        // More than the converter's first estimate (half as much again), which then fits.
        reserve_large(decoded.text, bytes.size() + bytes.size() / 2 + 64);
        decoded.replaced = converter.convert(bytes, decoded.text, unit, replacement_character);
    }
    // A mark that survived (a chosen encoding other than the file's, or one after a mark).
    if (std::string_view(decoded.text).starts_with(utf8_mark))
        decoded.text.erase(0, utf8_mark.size());
    to_line_feeds(decoded.text);
}

}  // namespace

const char* encoding_name(Encoding encoding) {
    for (const Named& named : encodings) {
        if (named.encoding == encoding) return named.name;
    }
    return "";
}

std::optional<Encoding> encoding_from_name(std::string_view name) {
    for (const Named& named : encodings) {
        if (text::equals_ignoring_case(name, named.name)) return named.encoding;
    }
    if (text::equals_ignoring_case(name, "utf8")) return Encoding::utf8;
    if (text::equals_ignoring_case(name, "gbk") || text::equals_ignoring_case(name, "gb2312"))
        return Encoding::gb18030;
    return std::nullopt;
}

EncodingGuess guess_encoding(std::string_view bytes) {
    if (const auto guess = guess_by_marks_and_form(bytes)) return *guess;
    return {big5_or_gb(bytes), EncodingEvidence::statistics};
}

DecodedText decode_text(std::string_view bytes, std::optional<Encoding> chosen) {
    DecodedText decoded;
    if (chosen) {
        decoded.encoding = *chosen;
        decoded.evidence = EncodingEvidence::override;
    } else if (const auto guess = guess_by_marks_and_form(bytes)) {
        decoded.encoding = guess->encoding;
        decoded.evidence = guess->evidence;
    } else {
        decoded.evidence = EncodingEvidence::statistics;
        // GB or Big5, which the tallies tell apart. A long text is decoded as GB18030, the more
        // common of the two, while they count; a Big5 text is then decoded again.
        DecodedText as_gb;
        as_gb.encoding = Encoding::gb18030;
        as_gb.evidence = EncodingEvidence::statistics;
        bool gb_decoded = false;
        std::optional<std::thread> decoding;
        if (bytes.size() >= side_by_side) {
            try {
                decoding.emplace([&] {
                    try {
                        decode_in(bytes, as_gb);
                        gb_decoded = true;
                    } catch (const std::bad_alloc&) {
                        // Decoded again below, once the memory of the guess is free.
                    }
                });
            } catch (const std::system_error&) {
                // No thread to be had: decoded after the tallies.
            }
        }
        decoded.encoding = big5_or_gb(bytes);
        if (decoding) decoding->join();
        if (decoded.encoding == Encoding::gb18030 && gb_decoded) return as_gb;
    }
    decode_in(bytes, decoded);
    return decoded;
}

}  // namespace lorevane::books
