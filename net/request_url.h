#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lorevane::net {

// The address handed to libcurl for a GBK URL: UTF-8, with spaces, control characters and
// every non-ASCII byte percent-escaped ("%" already present is kept), user name and password
// dropped, and "/" put before a query that follows the host directly. Nothing when the URL
// cannot be parsed, its scheme is not http or https, or its host holds or decodes to a byte
// outside printable ASCII.
std::optional<std::string> request_url(std::string_view gbk_url);

// The error text of an address that request_url refuses.
inline constexpr std::string_view unusable_url_text = "not an http or https address";

}  // namespace lorevane::net
