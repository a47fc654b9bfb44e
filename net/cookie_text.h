#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text routines for cookies kept as GBK text: items name=value joined by "; ".
namespace lorevane::net {

// Merges two cookie texts. Both arguments lose their blanks (written back); items of
// `new_cookies` come first and win over old items of the same name; items whose value is
// "deleted" are dropped. The result is also written into `old_cookies`.
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies);

// The text before the first "=" (the whole item when there is none), trimmed of blanks.
std::string cookie_name(std::string_view item);

bool has_cookie_named(const std::vector<std::string>& items, std::string_view name);

}  // namespace lorevane::net
