#include "net/cookie_text.h"

#include <algorithm>
#include <unordered_set>

#include "text/gbk_text.h"

namespace lorevane::net {
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies) {
    old_cookies = text::remove_blanks(old_cookies);
    new_cookies = text::remove_blanks(new_cookies);
    std::vector<std::string> merged = text::split(new_cookies, ";");
    // The names in `merged` so far: an old item joins only under a name not yet there. A
    // response head may hold tens of thousands of cookies, so the names are not searched in
    // the list.
    std::unordered_set<std::string> names;
    for (const std::string& item : merged) names.insert(cookie_name(item));
    for (std::string& item : text::split(old_cookies, ";")) {
        if (names.insert(cookie_name(item)).second) merged.push_back(std::move(item));
    }
    std::string result;
    for (const std::string& item : merged) {
        if (item.ends_with("=deleted")) continue;
        result += item;
        result += "; ";
    }
    if (result.size() >= 2) result.resize(result.size() - 2);
    result = text::remove_duplicates(result, "; ");
    old_cookies = result;
    return result;
}

std::string cookie_name(std::string_view item) {
    const long equals = text::find(item, "=", 1, true);
    return text::trim_blanks(equals == -1 ? item
                                          : item.substr(0, static_cast<std::size_t>(equals - 1)));
}

bool has_cookie_named(const std::vector<std::string>& items, std::string_view name) {
    return std::any_of(items.begin(), items.end(),
                       [&](const std::string& item) { return cookie_name(item) == name; });
}

}  // namespace lorevane::net
