#include "net/page_fetch.h"

#include <utility>

#include "net/header_block.h"
#include "net/request_url.h"
#include "net/response.h"
#include "net/transfer.h"

namespace lorevane::net {
namespace {

constexpr int default_timeout_seconds = 30;

template <typename Value>
Value value_of(const Value* variable) {
    return variable != nullptr ? *variable : Value{};
}

template <typename Value>
void store(Value* variable, Value&& value) {
    if (variable != nullptr) *variable = std::move(value);
}

}  // namespace

std::string fetch_page_text(const std::string& url) {
    return web_request(url, get);
}

std::string web_request(const std::string& url, int method, const std::string& post_text,
                        std::string* send_cookies, std::string* received_cookies,
                        const std::string& extra_headers, std::string* response_headers,
                        bool no_redirect, const std::string& user_name, const std::string& password,
                        const std::string& proxy, const std::string& proxy_user,
                        const std::string& proxy_password, int timeout_seconds,
                        std::string* redirect_location, std::string* status_text,
                        text::Bytes* body_bytes, bool update_cookies, bool add_default_headers,
                        const text::Bytes& post_bytes, bool capitalize_names) {
    RequestOutputs outputs{value_of(send_cookies),     value_of(received_cookies),
                           value_of(response_headers), value_of(redirect_location),
                           value_of(status_text),      value_of(body_bytes)};
    std::string page;
    if (std::optional<std::string> target = request_url(url)) {
        TransferRequest request;
        request.url = std::move(*target);
        request.method = method;
        request.body =
            post_bytes.empty() ? post_text : std::string(post_bytes.begin(), post_bytes.end());
        request.header_block = build_header_block(extra_headers, method, add_default_headers,
                                                  capitalize_names, outputs.send_cookies);
        request.follow_redirects = !no_redirect;
        request.user_name = user_name;
        request.password = password;
        request.proxy = proxy;
        request.proxy_user = proxy_user;
        request.proxy_password = proxy_password;
        request.timeout_seconds = timeout_seconds >= 1 ? timeout_seconds : default_timeout_seconds;

        TransferResult result = perform_transfer(request);
        if (result.failure) outputs.status_text = failure_message(*result.failure);
        if (!result.failure || result.failure == RequestFailure::read) {
            page = handle_response(result.header_text, std::move(result.body), !result.failure,
                                   update_cookies, outputs);
        }
    } else {
        outputs.status_text = failure_message(RequestFailure::url);
    }
    store(send_cookies, std::move(outputs.send_cookies));
    store(received_cookies, std::move(outputs.received_cookies));
    store(response_headers, std::move(outputs.response_headers));
    store(redirect_location, std::move(outputs.redirect_location));
    store(status_text, std::move(outputs.status_text));
    store(body_bytes, std::move(outputs.body_bytes));
    return page;
}

}  // namespace lorevane::net
