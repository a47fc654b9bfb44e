#include "net/page_fetch.h"

#include <chrono>
#include <utility>

#include "net/header_block.h"
#include "net/request_url.h"
#include "net/response.h"

namespace lorevane::net {
namespace {

// No page the program reads comes near these; a server that goes past them is broken or hostile.
constexpr std::int64_t max_page_bytes = 16 * 1024 * 1024;
// libcurl's own default. With the downloads' larger buffer a page as large as the bound, coming
// fast, is read in bursts of a few MiB that keep the window waiting for a few hundred
// milliseconds; pages gain nothing from it.
constexpr long page_receive_buffer_bytes = 16 * 1024;

}  // namespace

WebResponse web_request(const WebRequest& call) {
    WebResponse response;
    response.send_cookies = call.send_cookies;
    response.received_cookies = call.received_cookies;
    std::optional<std::string> target = request_url(call.url);
    if (!target) {
        response.failure = RequestFailure::url;
        response.status_text = failure_message(RequestFailure::url);
        return response;
    }
    TransferRequest request;
    request.url = std::move(*target);
    request.method = call.method;
    request.body = call.post_bytes.empty()
                       ? call.post_text
                       : std::string(call.post_bytes.begin(), call.post_bytes.end());
    request.header_block =
        build_header_block(call.extra_headers, call.method, call.add_default_headers,
                           call.capitalize_names, response.send_cookies);
    request.follow_redirects = !call.no_redirect;
    request.user_name = call.user_name;
    request.password = call.password;
    request.proxy = call.proxy;
    request.proxy_user = call.proxy_user;
    request.proxy_password = call.proxy_password;
    request.limits = transfer_limits();
    if (call.timeout_seconds >= 1) {
        request.limits.connect = request.limits.idle = std::chrono::seconds(call.timeout_seconds);
    }
    request.max_body_bytes = max_page_bytes;
    request.receive_buffer_bytes = page_receive_buffer_bytes;

    TransferResult result = perform_transfer(request);
    response.failure = result.failure;
    if (result.failure) response.status_text = failure_message(*result.failure);
    if (!result.failure || result.failure == RequestFailure::read) {
        handle_response(result.header_text, std::move(result.body), !result.failure,
                        call.update_cookies, response);
    }
    return response;
}

FetchedPage fetch_page(const std::string& url) {
    WebResponse response = web_request({.url = url});
    return {std::move(response.page), response.failure};
}

std::string fetch_page_text(const std::string& url) {
    return fetch_page(url).text;
}

}  // namespace lorevane::net
