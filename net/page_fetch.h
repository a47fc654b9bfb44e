#pragma once

#include <string>

#include "text/gbk_text.h"

// The request engine behind every page the program reads. Texts are GBK.
namespace lorevane::net {

// Method indices; any other value sends GET.
enum Method { get = 0, post, head, put, options, del, trace, connect };

// GET `url` with every default; the page as GBK text, empty text on any failure.
std::string fetch_page_text(const std::string& url);

// One request. In/out and out parameters are pointers; null means the caller does not
// want them. A failure writes its numbered message (700 to 712) into *status_text and returns
// empty text. A body that breaks off after the response head leaves "713" there, while the
// other outputs and the page text are made from what arrived. An HTTP error status is no
// failure: its page is returned.
std::string web_request(const std::string& url, int method = get, const std::string& post_text = {},
                        std::string* send_cookies = nullptr,
                        std::string* received_cookies = nullptr,
                        const std::string& extra_headers = {},
                        std::string* response_headers = nullptr, bool no_redirect = false,
                        const std::string& user_name = {}, const std::string& password = {},
                        const std::string& proxy = {}, const std::string& proxy_user = {},
                        const std::string& proxy_password = {}, int timeout_seconds = 0,
                        std::string* redirect_location = nullptr,
                        std::string* status_text = nullptr, text::Bytes* body_bytes = nullptr,
                        bool update_cookies = true, bool add_default_headers = true,
                        const text::Bytes& post_bytes = {}, bool capitalize_names = true);

}  // namespace lorevane::net
