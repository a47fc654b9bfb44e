/*
 * Reads and rewrites header text without keeping any state. A request block is split on CR LF, and
 * each header name is capitalised byte by byte. Values are looked up by line prefix. A response
 * head is walked line by line after its status line, with names compared ignoring ASCII case.
 */
#include "net/header_text.h"

#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

// Capitalises in place so that every byte of the name keeps its place; a hyphen is never the
// second byte of a double-byte character, so the byte after it always starts a character.
std::string capitalize_name(std::string_view name) {
    std::string result(name);
    bool word_start = true;
    for (char& c : result) {
        if (word_start) c = text::ascii_upper(c);
        // The flag is set after the byte is handled, so only the first byte and each byte right
        // after a hyphen are raised: "content-type" becomes "Content-Type".
        word_start = c == '-';
    }
    return result;
}

std::string_view trim_field_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string capitalize_header_names(std::string_view block) {
    std::string output;
    for (const std::string& line : text::split(block, "\r\n")) {
        const long colon = text::find(line, ":");
        if (colon == -1) continue;
        // text::find counts from 1, so the colon's position minus one is the name's length: in
        // "host: a" the colon is found at 5, the 4 bytes "host" are capitalised, and ": a" is
        // appended as it stands.
        const auto name_length = static_cast<std::size_t>(colon - 1);
        if (!output.empty()) output += "\r\n";
        output += capitalize_name(std::string_view(line).substr(0, name_length));
        output.append(line, name_length);
    }
    return output;
}

std::string capitalize_first(std::string_view text) {
    std::string result(text);
    if (!result.empty()) result[0] = text::ascii_upper(result[0]);
    return result;
}

std::string header_value(std::string_view block, std::string_view name) {
    for (const std::string& line : text::split(block, "\r\n")) {
        // A prefix test, so a longer name such as "Connection-X" also matches "Connection".
        if (line.starts_with(name)) return text::text_after_last(line, std::string(name) + ": ");
    }
    return {};
}

std::optional<std::string> response_field(std::string_view header_text, std::string_view name) {
    std::size_t start = header_text.find("\r\n");  // past the status line
    while (start != std::string_view::npos) {
        start += 2;
        const std::size_t end = header_text.find("\r\n", start);
        const std::string_view line = header_text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            text::equals_ignoring_case(line.substr(0, colon), name)) {
            return std::string(trim_field_blanks(line.substr(colon + 1)));
        }
        // When the last line has no CR LF, end is npos, the substring runs to the end and start
        // becomes npos, ending the loop.
        start = end;
    }
    return std::nullopt;
}

}  // namespace lorevane::net
