#pragma once

#include <string>

#include "net/page_fetch.h"
#include "net/session.h"
#include "text/gbk_text.h"

namespace lorevane::net {

// Reads the last response of an exchange into `response`: header text, status text (unless the
// body broke off, when the failure message already there stays), cookies set by the response,
// a Location line, the cookie merge, the body and the page text. Nothing is touched when there
// is no header text. The session's waiter runs after each header line and after the page text.
void handle_response(Session& session, const std::string& header_text, text::Bytes body,
                     bool body_complete, bool update_cookies, WebResponse& response);

// The body as GBK page text: read up to its first NUL byte, or, when a meta element within the
// first 1024 bytes declares a charset other than "gbk" or "gb2312", the whole body converted
// from that charset. A charset the converter does not know leaves the text unconverted. The
// session's waiter runs after a declaration was read.
std::string page_text(Session& session, const text::Bytes& body);

}  // namespace lorevane::net
