#include "net/page_fetch.h"

#include <utility>

#include "net/header_block.h"
#include "net/request_url.h"
#include "net/response.h"

namespace lorevane::net {
namespace {

constexpr int default_timeout_seconds = 30;

// No page the program reads comes near these; a server that goes past them is broken or hostile.
constexpr std::int64_t max_page_bytes = 16 * 1024 * 1024;
constexpr int page_deadline_seconds = 120;

}  // namespace

WebResponse web_request(const WebRequest& call) {
    RequestOutputs outputs{call.send_cookies, call.received_cookies, {}, {}, {}, {}};
    WebResponse response;
    if (std::optional<std::string> target = request_url(call.url)) {
        TransferRequest request;
        request.url = std::move(*target);
        request.method = call.method;
        request.body = call.post_bytes.empty()
                           ? call.post_text
                           : std::string(call.post_bytes.begin(), call.post_bytes.end());
        request.header_block =
            build_header_block(call.extra_headers, call.method, call.add_default_headers,
                               call.capitalize_names, outputs.send_cookies);
        request.follow_redirects = !call.no_redirect;
        request.user_name = call.user_name;
        request.password = call.password;
        request.proxy = call.proxy;
        request.proxy_user = call.proxy_user;
        request.proxy_password = call.proxy_password;
        request.timeout_seconds =
            call.timeout_seconds >= 1 ? call.timeout_seconds : default_timeout_seconds;
        request.deadline_seconds = page_deadline_seconds;
        request.max_body_bytes = max_page_bytes;

        TransferResult result = perform_transfer(request);
        if (result.failure) outputs.status_text = failure_message(*result.failure);
        if (!result.failure || result.failure == RequestFailure::read) {
            response.page = handle_response(result.header_text, std::move(result.body),
                                            !result.failure, call.update_cookies, outputs);
        }
    } else {
        outputs.status_text = failure_message(RequestFailure::url);
    }
    response.status_text = std::move(outputs.status_text);
    response.response_headers = std::move(outputs.response_headers);
    response.send_cookies = std::move(outputs.send_cookies);
    response.received_cookies = std::move(outputs.received_cookies);
    response.redirect_location = std::move(outputs.redirect_location);
    response.body_bytes = std::move(outputs.body_bytes);
    return response;
}

std::string fetch_page_text(const std::string& url) {
    return web_request({.url = url}).page;
}

}  // namespace lorevane::net
