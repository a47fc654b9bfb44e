/*
 * Reads GBK page markup as plain text, finds the charset a page declares, and writes UTF-8 as XML
 * character data. markup_as_text walks the text once; at each position it tries a "<br>" tag, then
 * a character reference, and otherwise copies one whole character. A reference becomes GBK by
 * turning its code point into UTF-8 bytes and passing them to to_gbk. declared_charset looks only
 * at the page's head for the first meta tag and the charset name after it. append_xml_text copies
 * unchanged runs of bytes and splices replacements in, using valid_utf8_prefix to find where
 * ill-formed bytes begin.
 */
#include "text/markup_text.h"

#include <array>
#include <cstdint>
#include <optional>

#include "text/gbk_text.h"
#include "text/utf8_text.h"

namespace lorevane::text {
namespace {

// Only these four bytes count as blanks inside a tag; the full-width blank of the GBK helpers does
// not.
bool is_ascii_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of a "<br>" tag at the start of `text`, 0 when none starts there.
std::size_t break_tag_length(std::string_view text) {
    // The text needs at least "<br" and one more byte; letter case is checked here by hand.
    if (text.size() < 4 || text[0] != '<' || (text[1] != 'b' && text[1] != 'B') ||
        (text[2] != 'r' && text[2] != 'R')) {
        return 0;
    }
    std::size_t at = 3;
    while (at < text.size() && is_ascii_blank(text[at])) ++at;
    // After "<br" come any blanks, at most one "/", then ">": "<br>" gives 4 and "<br />" gives 6.
    // Anything else, such as "<bra>", gives 0, and that text is copied as it stands.
    if (at < text.size() && text[at] == '/') ++at;
    return at < text.size() && text[at] == '>' ? at + 1 : 0;
}

// The code point of a numeric reference body ("#20013", "#x4E2D"), none when it is not one.
std::optional<std::uint32_t> numeric_reference(std::string_view body) {
    // A body shorter than two bytes, or one that does not start with "#", is not a numeric
    // reference.
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Beyond seven digits no value is a character.
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    // Seven digits keep the value below 10,000,000 in decimal or 0x10000000 in hex, so it cannot
    // overflow 32 bits. Example: "#x4E2D" gives 4·4096 + 14·256 + 2·16 + 13 = 20013.
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // A sign, a blank or a letter outside the base rejects the whole body.
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Zero, values past U+10FFFF and surrogate halves name no character, so the reference stays in
    // the text unchanged.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

// Encodes a code point that numeric_reference has already checked as one to four UTF-8 bytes; for
// example, 0x4E2D gives E4 B8 AD.
std::string utf8_of(std::uint32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// The GBK text of a reference body (what lies between "&" and ";"), none when it is unknown.
std::optional<std::string> reference_text(std::string_view body) {
    struct Named {
        std::string_view name;
        char character;
    };
    // Only these four names are known; "&#39;" and every other numeric reference go through
    // numeric_reference.
    static constexpr std::array<Named, 4> named = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}}};
    for (const Named& entry : named) {
        if (body == entry.name) return std::string(1, entry.character);
    }
    // A code point that GBK lacks comes back from to_gbk as "?".
    if (const std::optional<std::uint32_t> code_point = numeric_reference(body)) {
        return to_gbk(utf8_of(*code_point));
    }
    return std::nullopt;
}

// Longest reference body worth looking at: "#x10FFFF" and the named ones are shorter.
constexpr std::size_t max_reference_body = 10;

}  // namespace

std::string markup_as_text(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    std::size_t at = 0;
    while (at < gbk.size()) {
        const std::string_view rest = gbk.substr(at);
        if (const std::size_t tag = break_tag_length(rest)) {
            out += '\n';
            at += tag;
            // The line break right after a tag is swallowed with it, so "<br>\r\n" yields one
            // "\n", not two.
            if (gbk.substr(at, 2) == "\r\n")
                at += 2;
            else if (gbk.substr(at, 1) == "\n")
                at += 1;
            continue;
        }
        if (rest[0] == '&') {
            // The semicolon must lie within the 11 bytes after "&". For "&#x4E2D;" it sits at
            // offset 7, giving the body "#x4E2D". With no semicolon, or with an unknown body, the
            // "&" is copied as one byte and the scan goes on after it.
            const std::size_t semicolon = rest.substr(0, max_reference_body + 2).find(';');
            if (semicolon != std::string_view::npos) {
                if (const std::optional<std::string> replaced =
                        reference_text(rest.substr(1, semicolon - 1))) {
                    out += *replaced;
                    at += semicolon + 1;
                    continue;
                }
            }
        }
        // A double-byte character is copied whole, so its second byte is never read as markup.
        const std::size_t length =
            is_lead_byte(static_cast<unsigned char>(rest[0])) && rest.size() > 1 ? 2 : 1;
        out += rest.substr(0, length);
        at += length;
    }
    return out;
}

std::string declared_charset(std::string_view page, std::size_t head_bytes) {
    // Only the first head_bytes bytes are searched, so a declaration further down is ignored.
    const std::string_view head = page.substr(0, std::min(head_bytes, page.size()));
    const auto is_word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    constexpr std::string_view meta = "<meta";
    constexpr std::string_view charset = "charset=";
    // Tries every start position and compares without regard to ASCII case, so "<META" and
    // "Charset=" match too.
    const auto find_ignoring_case = [&head](std::string_view what, std::size_t from) {
        for (std::size_t at = from; at + what.size() <= head.size(); ++at) {
            if (equals_ignoring_case(head.substr(at, what.size()), what)) return at;
        }
        return std::string_view::npos;
    };
    const std::size_t tag = find_ignoring_case(meta, 0);
    if (tag == std::string_view::npos) return {};
    // At least one character between the tag's name and the declaration.
    const std::size_t declaration = find_ignoring_case(charset, tag + meta.size() + 1);
    if (declaration == std::string_view::npos) return {};
    std::size_t start = declaration + charset.size();
    const auto in_name = [&](std::size_t at) {
        return at < head.size() && (is_word(head[at]) || head[at] == '-');
    };
    // One leading non-word byte, such as the quote in charset="gbk", is skipped when a name
    // character follows it. The name then runs over letters, digits, "_" and "-", giving "gbk" or
    // "utf-8".
    if (start < head.size() && !is_word(head[start]) && in_name(start + 1)) ++start;
    std::size_t end = start;
    while (in_name(end)) ++end;
    return std::string(head.substr(start, end - start));
}

void append_xml_text(std::string& out, std::string_view utf8) {
    while (!utf8.empty()) {
        // Each pass handles the well-formed prefix of what is left, then at most one ill-formed
        // byte.
        const std::size_t valid = valid_utf8_prefix(utf8);
        std::size_t copied = 0;
        // `copied` marks the first byte not yet written; unchanged bytes are appended as one run
        // when a byte needs replacing or the prefix ends.
        for (std::size_t at = 0; at < valid; ++at) {
            const auto byte = static_cast<unsigned char>(utf8[at]);
            std::string_view instead;
            std::size_t skipped = 1;
            if (byte == '&') {
                instead = "&amp;";
            } else if (byte == '<') {
                instead = "&lt;";
            } else if (byte == '>') {
                instead = "&gt;";
            } else if (byte == '"') {
                instead = "&quot;";
            } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
                // left out
            } else if (byte == 0xEF && utf8.substr(at + 1, 1) == "\xBF" && at + 2 < valid &&
                       static_cast<unsigned char>(utf8[at + 2]) >= 0xBE) {
                skipped = 3;  // U+FFFE, U+FFFF
            } else {
                // An ordinary byte stays in the pending run.
                continue;
            }
            out.append(utf8.substr(copied, at - copied));
            out.append(instead);
            // Steps over the rest of a three-byte sequence; control bytes leave `instead` empty
            // and so are dropped.
            at += skipped - 1;
            copied = at + 1;
        }
        out.append(utf8.substr(copied, valid - copied));
        utf8.remove_prefix(valid);
        // The byte at `valid` begins no well-formed sequence, so it becomes U+FFFD and the scan
        // restarts after it: "a\xFFb" gives "a", U+FFFD, "b".
        if (!utf8.empty()) {
            out.append("\uFFFD");
            utf8.remove_prefix(1);
        }
    }
}

}  // namespace lorevane::text
