#pragma once

#include <string>

#include "text/gbk_text.h"

namespace lorevane::net {

// The caller's cookie texts and output variables while one request runs.
struct RequestOutputs {
    std::string send_cookies;
    std::string received_cookies;
    std::string response_headers;
    std::string redirect_location;
    std::string status_text;
    text::Bytes body_bytes;
};

// Reads the last response of an exchange into `outputs`: header text, status text (unless the
// body broke off, when the failure message already there stays), cookies set by the response,
// a Location line, the cookie merge and the body. Returns the page text; empty text and no
// output touched when there is no header text.
std::string handle_response(const std::string& header_text, text::Bytes body, bool body_complete,
                            bool update_cookies, RequestOutputs& outputs);

// The body as GBK page text: read up to its first NUL byte, or, when a meta element within the
// first 1024 bytes declares a charset other than "gbk" or "gb2312", the whole body converted
// from that charset. A charset the converter does not know leaves the text unconverted.
std::string page_text(const text::Bytes& body);

}  // namespace lorevane::net
