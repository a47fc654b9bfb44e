#include "net/header_text.h"

#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Capitalises in place so that every byte of the name keeps its place; a hyphen is never the
// second byte of a double-byte character, so the byte after it always starts a character.
std::string capitalize_name(std::string_view name) {
    std::string result(name);
    bool word_start = true;
    for (char& c : result) {
        if (word_start) c = upper(c);
        word_start = c == '-';
    }
    return result;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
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
        const auto name_length = static_cast<std::size_t>(colon - 1);
        if (!output.empty()) output += "\r\n";
        output += capitalize_name(std::string_view(line).substr(0, name_length));
        output.append(line, name_length);
    }
    return output;
}

std::string capitalize_first(std::string_view text) {
    std::string result(text);
    if (!result.empty()) result[0] = upper(result[0]);
    return result;
}

std::string header_value(std::string_view block, std::string_view name) {
    for (const std::string& line : text::split(block, "\r\n")) {
        if (line.starts_with(name)) return text_after_last(line, std::string(name) + ": ");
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
        if (colon != std::string_view::npos && same_ignoring_case(line.substr(0, colon), name)) {
            return std::string(trim_field_blanks(line.substr(colon + 1)));
        }
        start = end;
    }
    return std::nullopt;
}

std::string text_after_last(std::string_view text, std::string_view marker, long before,
                            bool ignore_case) {
    const long found = text::find_last(text, marker, before, ignore_case);
    if (found == -1) return {};
    return std::string(text.substr(static_cast<std::size_t>(found - 1) + marker.size()));
}

}  // namespace lorevane::net
