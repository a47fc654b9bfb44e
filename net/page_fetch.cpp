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

WebResponse web_request(Session& session, const WebRequest& call) {
    WebResponse response;
    response.send_cookies = call.send_cookies;
    response.received_cookies = call.received_cookies;
    std::optional<std::string> target = request_url(call.url);
    if (!target) {
        response.failure = RequestFailure::url;
        response.error_text = unusable_url_text;
        response.status_text = failure_message(RequestFailure::url);
        session.log_request({.method = "GET",
                             .url = text::to_utf8(call.url),
                             .failure = response.failure,
                             .error_text = response.error_text});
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
                           call.capitalize_names, session.page_user_agent(), response.send_cookies);
    request.follow_redirects = !call.no_redirect;
    request.user_name = call.user_name;
    request.password = call.password;
    request.proxy = call.proxy;
    request.proxy_user = call.proxy_user;
    request.proxy_password = call.proxy_password;
    request.limits = session.limits();
    if (call.timeout_seconds >= 1) {
        request.limits.connect = request.limits.idle = std::chrono::seconds(call.timeout_seconds);
    }
    request.max_body_bytes = max_page_bytes;
    request.receive_buffer_bytes = page_receive_buffer_bytes;

    TransferResult result = perform_transfer(session, request);
    response.failure = result.failure;
    response.error_text = std::move(result.error_text);
    if (result.failure) response.status_text = failure_message(*result.failure);
    if (!result.failure || result.failure == RequestFailure::read) {
        response.status_code = result.status_code;
        handle_response(session, result.header_text, std::move(result.body), !result.failure,
                        call.update_cookies, response);
    }
    return response;
}

FetchedPage fetch_page(Session& session, const std::string& url) {
    WebResponse response = web_request(session, {.url = url});
    // From the head: after a broken body the response's status text holds the failure.
    const std::string status_line = text::text_before(response.response_headers, "\r\n");
    const std::size_t space = status_line.find(' ');
    return {std::move(response.page), response.failure, std::move(response.error_text),
            response.status_code,
            space == std::string::npos ? std::string() : status_line.substr(space + 1)};
}

std::string fetch_page_text(Session& session, const std::string& url) {
    return fetch_page(session, url).text;
}

}  // namespace lorevane::net
