#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text routines for cookies kept as GBK text: items name=value joined by "; ".
namespace lorevane::net {

// The text before the first `marker` at or after position `from` (values below 1 count as 1),
// or empty text when the marker does not occur.
std::string text_before(std::string_view text, std::string_view marker, long from = 1,
                        bool ignore_case = false);

// The text between the first `start` marker (searched from `from`) and the next `end` marker
// after it, or empty text when either is missing. "#引号" in a marker stands for a double quote.
std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long from = 1, bool ignore_case = false);

// Merges two cookie texts. Both arguments lose their blanks (written back); items of
// `new_cookies` come first and win over old items of the same name; items whose value is
// "deleted" are dropped. The result is also written into `old_cookies`.
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies);

// The text before the first "=" (the whole item when there is none), trimmed of blanks.
std::string cookie_name(std::string_view item);

bool has_cookie_named(const std::vector<std::string>& items, std::string_view name);

// The members of `text` (split at `separator`, or its characters when there is none) with
// every repeat of an earlier member left out, joined again by `separator`.
std::string remove_duplicates(std::string_view text, std::string_view separator = {});

// The characters of GBK text: a double-byte character or a CR LF pair is one piece.
std::vector<std::string> split_characters(std::string_view text);

// 1-based index of the first member equal to `text`, or -1.
long find_member(const std::vector<std::string>& list, std::string_view text);

}  // namespace lorevane::net
