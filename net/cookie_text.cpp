#include "net/cookie_text.h"

#include <algorithm>

#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

std::string with_quotes(std::string_view marker) {
    static const std::string quote_word = text::gbk("#引号");
    return text::replace_all(marker, quote_word, "\"");
}

std::size_t index(long position) {
    return static_cast<std::size_t>(position - 1);
}

}  // namespace

std::string text_before(std::string_view text, std::string_view marker, long from,
                        bool ignore_case) {
    const long found = text::find(text, marker, std::max(from, 1L), ignore_case);
    if (found == -1) return {};
    return std::string(text.substr(0, index(found)));
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long from, bool ignore_case) {
    const std::string start_marker = with_quotes(start);
    const std::string end_marker = with_quotes(end);
    const long found = text::find(text, start_marker, std::max(from, 1L), ignore_case);
    if (found == -1) return {};
    const long after = found + static_cast<long>(start_marker.size());
    const long stop = text::find(text, end_marker, after, ignore_case);
    if (stop == -1) return {};
    return std::string(text.substr(index(after), static_cast<std::size_t>(stop - after)));
}

std::string merge_cookies(std::string& old_cookies, std::string& new_cookies) {
    old_cookies = text::remove_blanks(old_cookies);
    new_cookies = text::remove_blanks(new_cookies);
    std::vector<std::string> merged = text::split(new_cookies, ";");
    for (const std::string& item : text::split(old_cookies, ";")) {
        if (!has_cookie_named(merged, cookie_name(item))) merged.push_back(item);
    }
    std::string result;
    for (const std::string& item : merged) {
        if (item.ends_with("=deleted")) continue;
        result += item;
        result += "; ";
    }
    if (result.size() >= 2) result.resize(result.size() - 2);
    result = remove_duplicates(result, "; ");
    old_cookies = result;
    return result;
}

std::string cookie_name(std::string_view item) {
    const long equals = text::find(item, "=", 1, true);
    return text::trim_blanks(equals == -1 ? item : item.substr(0, index(equals)));
}

bool has_cookie_named(const std::vector<std::string>& items, std::string_view name) {
    return std::any_of(items.begin(), items.end(),
                       [&](const std::string& item) { return cookie_name(item) == name; });
}

std::string remove_duplicates(std::string_view text, std::string_view separator) {
    const std::vector<std::string> members =
        separator.empty() ? split_characters(text) : text::split(text, separator);
    std::vector<std::string> seen;
    std::string output;
    for (const std::string& member : members) {
        if (find_member(seen, member) != -1) continue;
        seen.push_back(member);
        output += member;
        output += separator;
    }
    if (!separator.empty() && output.ends_with(separator)) {
        output.resize(output.size() - separator.size());
    }
    return output;
}

std::vector<std::string> split_characters(std::string_view text) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < text.size();) {
        const bool last = i + 1 == text.size();
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool pair =
            !last && (text::is_lead_byte(byte) || (text[i] == '\r' && text[i + 1] == '\n'));
        const std::size_t length = pair ? 2 : 1;
        pieces.emplace_back(text.substr(i, length));
        i += length;
    }
    return pieces;
}

long find_member(const std::vector<std::string>& list, std::string_view text) {
    const auto found = std::find(list.begin(), list.end(), text);
    return found == list.end() ? -1 : static_cast<long>(found - list.begin()) + 1;
}

}  // namespace lorevane::net
