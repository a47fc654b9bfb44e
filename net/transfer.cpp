#include "net/transfer.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "net/curl_handle.h"
#include "net/page_fetch.h"

namespace lorevane::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long max_redirects = 10;

const char* method_name(int method) {
    static constexpr const char* names[] = {"GET",     "POST",   "HEAD",  "PUT",
                                            "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return method >= get && method <= connect ? names[method] : "GET";
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (fold(text[i]) != fold(prefix[i])) return false;
    }
    return true;
}

int status_code_of(std::string_view status_line) {
    int code = 0;
    const std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos) return code;
    const std::string_view rest = status_line.substr(space + 1);
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
    return code;
}

// What the callbacks learn while libcurl runs the exchange. A followed redirect starts a new
// request on a new connection; `connections` counts the requests that got that far.
struct Exchange {
    explicit Exchange(int timeout_seconds) : idle_limit(timeout_seconds) {}

    void touch() { last_activity = Clock::now(); }

    std::chrono::seconds idle_limit;
    Clock::time_point last_activity = Clock::now();
    bool watching_idle = false;  // before a connection stands, the connect time-out rules
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    long connections = 0;
    bool in_head = false;
    bool head_complete = false;  // the current request has its final (non-1xx) response head
    int status_code = 0;
    std::string header_text;
    text::Bytes body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    exchange.touch();
    try {
        if (starts_with_ignoring_case(line, "HTTP/")) {
            // A new response: an interim 1xx head or the head of the next request in a chain.
            exchange.header_text.assign(line);
            exchange.header_text += "\r\n";
            exchange.status_code = status_code_of(line);
            exchange.in_head = true;
            exchange.head_complete = false;
            exchange.body.clear();
        } else if (exchange.in_head) {
            exchange.header_text.append(line);
            exchange.header_text += "\r\n";
            if (line.empty()) {
                exchange.in_head = false;
                exchange.head_complete = exchange.status_code >= 200;
            }
        }
        // Anything else is a trailer after a chunked body: not part of the head.
    } catch (...) {
        return 0;
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    exchange.touch();
    try {
        exchange.body.insert(exchange.body.end(), data, data + length);
    } catch (...) {
        return 0;
    }
    return length;
}

int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (downloaded != exchange.downloaded || uploaded != exchange.uploaded) {
        exchange.downloaded = downloaded;
        exchange.uploaded = uploaded;
        exchange.touch();
    }
    const bool idle_too_long =
        exchange.watching_idle && Clock::now() - exchange.last_activity >= exchange.idle_limit;
    return idle_too_long ? 1 : 0;
}

int on_connected(void* user, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(user);
    ++exchange.connections;
    exchange.in_head = false;
    exchange.head_complete = false;
    exchange.watching_idle = true;
    exchange.touch();
    return CURL_PREREQFUNC_OK;
}

bool set_timeouts(CurlEasy& easy, int timeout_seconds, Exchange& exchange) {
    return easy.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_seconds) * 1000L) &&
           easy.set(CURLOPT_NOSIGNAL, 1L) && easy.set(CURLOPT_NOPROGRESS, 0L) &&
           easy.set(CURLOPT_XFERINFOFUNCTION, &on_progress) &&
           easy.set(CURLOPT_XFERINFODATA, &exchange);
}

bool set_connection(CurlEasy& easy) {
    return easy.set(CURLOPT_FORBID_REUSE, 1L) && easy.set(CURLOPT_FRESH_CONNECT, 1L) &&
           easy.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
           easy.set(CURLOPT_PROTOCOLS_STR, "http,https");
}

// HEAD never carries a body (libcurl would wait for one in the reply otherwise); POST and PUT
// always do, if only an empty one, so that they carry a Content-Length.
bool sends_body(const TransferRequest& request) {
    if (request.method == head) return false;
    return !request.body.empty() || request.method == post || request.method == put;
}

bool set_method_and_body(CurlEasy& easy, const TransferRequest& request) {
    if (request.method == head) return easy.set(CURLOPT_NOBODY, 1L);
    if (!sends_body(request)) {
        return std::string_view(method_name(request.method)) == "GET"
                   ? easy.set(CURLOPT_HTTPGET, 1L)
                   : easy.set(CURLOPT_CUSTOMREQUEST, method_name(request.method));
    }
    const bool method_set = request.method == post
                                ? easy.set(CURLOPT_POST, 1L)
                                : easy.set(CURLOPT_CUSTOMREQUEST, method_name(request.method));
    return method_set &&
           easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) &&
           easy.set(CURLOPT_POSTFIELDS, request.body.data());
}

bool set_request(CurlEasy& easy, const TransferRequest& request, Exchange& exchange) {
    return easy.set(CURLOPT_URL, request.url.c_str()) && easy.set(CURLOPT_PATH_AS_IS, 1L) &&
           set_method_and_body(easy, request) && easy.set(CURLOPT_HEADERFUNCTION, &on_header) &&
           easy.set(CURLOPT_HEADERDATA, &exchange) && easy.set(CURLOPT_WRITEFUNCTION, &on_body) &&
           easy.set(CURLOPT_WRITEDATA, &exchange) &&
           easy.set(CURLOPT_PREREQFUNCTION, &on_connected) &&
           easy.set(CURLOPT_PREREQDATA, &exchange) &&
           easy.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

bool set_credentials(CurlEasy& easy, const TransferRequest& request) {
    if (!request.user_name.empty() && !request.password.empty()) {
        if (!easy.set(CURLOPT_USERNAME, request.user_name.c_str()) ||
            !easy.set(CURLOPT_PASSWORD, request.password.c_str()) ||
            !easy.set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
            return false;
        }
    }
    if (!request.proxy_user.empty() && !request.proxy_password.empty()) {
        if (!easy.set(CURLOPT_PROXYUSERNAME, request.proxy_user.c_str()) ||
            !easy.set(CURLOPT_PROXYPASSWORD, request.proxy_password.c_str()) ||
            !easy.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
            return false;
        }
    }
    return true;
}

bool set_redirects(CurlEasy& easy, bool follow) {
    return easy.set(CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) &&
           easy.set(CURLOPT_MAXREDIRS, max_redirects) &&
           easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

bool names_header(const std::vector<std::string>& lines, std::string_view name) {
    const std::string field = std::string(name) + ":";
    for (const std::string& line : lines) {
        if (starts_with_ignoring_case(line, field)) return true;
    }
    return false;
}

// The block's lines, then an empty "Name:" for each header libcurl would otherwise add on its
// own (Accept, Expect, a form Content-Type), so that the block is what goes out.
bool set_headers(CurlEasy& easy, const TransferRequest& request, HeaderList& list) {
    std::vector<std::string> lines;
    for (std::string& line : text::split(request.header_block, "\r\n")) {
        if (!line.empty()) lines.push_back(std::move(line));
    }
    std::vector<std::string_view> own = {"Accept", "Expect"};
    if (sends_body(request)) own.push_back("Content-Type");
    for (const std::string_view name : own) {
        if (!names_header(lines, name)) lines.push_back(std::string(name) + ":");
    }
    for (const std::string& line : lines) {
        if (!list.append(line)) return false;
    }
    return easy.set(CURLOPT_HTTPHEADER, list.get());
}

bool upload_complete(const CurlEasy& easy) {
    curl_off_t sent = 0;
    curl_off_t expected = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &expected);
    return expected <= 0 || sent >= expected;
}

// Where the exchange stopped decides the failure: before the request of the last hop went out
// (711), while waiting for its response head (712), or while reading its body (713).
RequestFailure classify(const CurlEasy& easy, CURLcode code, const Exchange& exchange) {
    if (code == CURLE_TOO_MANY_REDIRECTS) return RequestFailure::no_response;
    long redirects = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    if (exchange.connections <= redirects) return RequestFailure::send;
    if (exchange.head_complete) return RequestFailure::read;
    if (code == CURLE_SEND_ERROR || !upload_complete(easy)) return RequestFailure::send;
    return RequestFailure::no_response;
}

TransferResult failed(RequestFailure failure) {
    TransferResult result;
    result.failure = failure;
    return result;
}

}  // namespace

TransferResult perform_transfer(const TransferRequest& request) {
    CurlEasy easy;
    if (!easy) return failed(RequestFailure::client_unavailable);
    Exchange exchange(request.timeout_seconds);
    // An empty proxy also keeps libcurl from taking one from the environment.
    if (!easy.set(CURLOPT_PROXY, request.proxy.c_str())) return failed(RequestFailure::session);
    if (!set_timeouts(easy, request.timeout_seconds, exchange)) {
        return failed(RequestFailure::timeouts);
    }
    if (!set_connection(easy)) return failed(RequestFailure::connection);
    if (!set_request(easy, request, exchange)) return failed(RequestFailure::request);
    if (!set_credentials(easy, request)) return failed(RequestFailure::credentials);
    if (!set_redirects(easy, request.follow_redirects)) return failed(RequestFailure::redirects);
    HeaderList headers;
    if (!set_headers(easy, request, headers)) return failed(RequestFailure::headers);

    const CURLcode code = curl_easy_perform(easy.get());
    TransferResult result;
    if (code != CURLE_OK || !exchange.head_complete) {
        result.failure = classify(easy, code, exchange);
        if (result.failure != RequestFailure::read) return result;
    }
    result.header_text = std::move(exchange.header_text);
    result.body = std::move(exchange.body);
    return result;
}

}  // namespace lorevane::net
