#pragma once

#include <string>

#include "net/session.h"
#include "text/gbk_text.h"

namespace lorevane::net {

// The body of a plain HTTP/1.0 GET of `address` (GBK, escaped like a page address), as it came;
// empty bytes when the address is empty or not a web address, the request fails, the final
// reply's status is not 2xx, the picture is larger than 8 MiB, or the request has not ended by
// the session's deadline.
text::Bytes fetch_picture(Session& session, const std::string& address);

}  // namespace lorevane::net
