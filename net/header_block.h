#pragma once

#include <string>
#include <string_view>

#include "net/transfer.h"

namespace lorevane::net {

// The request header block of one page request, GBK lines joined by CR LF: the caller's lines
// first, then each default line whose header the block does not name yet, names capitalised
// when asked, a "Connection: keep-alive" line taken out, and the cookie line last. The default
// User-Agent line carries `user_agent`.
std::string build_header_block(std::string_view extra_headers, Method method,
                               bool add_default_headers, bool capitalize_names,
                               std::string_view user_agent, std::string_view send_cookies);

}  // namespace lorevane::net
