#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text routines over a request header block: GBK header lines separated by CR LF.
namespace lorevane::net {

// Drops lines without a colon, upper-cases the first letter of every hyphen-separated word of
// each header name and joins the lines with CR LF (none after the last).
std::string capitalize_header_names(std::string_view block);

// The text with its first byte upper-cased when that byte is an ASCII letter.
std::string capitalize_first(std::string_view text);

// The value of the first line that begins with `name` (case-sensitive): what follows the last
// "name: " on that line, or empty text. Later lines are not consulted once one begins with it.
std::string header_value(std::string_view block, std::string_view name);

// The value of the first field `name` of a response head (status line and header lines joined
// by CR LF), the name compared without ASCII case and the value without surrounding blanks and
// tabs; nothing when the head has no such field.
std::optional<std::string> response_field(std::string_view header_text, std::string_view name);

}  // namespace lorevane::net
