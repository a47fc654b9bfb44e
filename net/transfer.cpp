#include "net/transfer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "net/curl_handle.h"

namespace lorevane::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long max_redirects = 10;

const char* method_name(Method method) {
    static constexpr const char* names[] = {"GET",     "POST",   "HEAD",  "PUT",
                                            "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    const auto index = static_cast<std::size_t>(method);
    return index < std::size(names) ? names[index] : "GET";
}

int status_code_of(std::string_view status_line) {
    int code = 0;
    const std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos) return code;
    const std::string_view rest = status_line.substr(space + 1);
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
    return code;
}

// The session's waiter runs at least this often while an exchange waits, and at most this often
// while bytes flow, so that a fast download is not slowed by the window.
constexpr auto longest_wait = std::chrono::milliseconds(50);
constexpr auto pump_interval = std::chrono::milliseconds(20);

// libcurl's receive buffer. A small one makes a fast download pay a system call and a turn
// of the wait loop every few kilobytes; pieces for the receiver are cut from it.
constexpr long receive_buffer_bytes = 100 * 1024;

// A response head larger than this is no web server's: the exchange fails.
constexpr std::size_t max_head_bytes = 1024 * 1024;

constexpr const char* abandoned_text = "the session was abandoned";

bool is_followed_redirect(int status_code) {
    return status_code >= 300 && status_code < 400 && status_code != 304;
}

// What the callbacks learn while libcurl runs the exchange. A followed redirect starts a new
// request on a new connection; `connections` counts the requests that got that far.
struct Exchange {
    Exchange(const TransferRequest& of, const TransferReceiver& to) : request(of), receiver(to) {}

    void touch() { last_activity = Clock::now(); }

    const TransferRequest& request;
    const TransferReceiver& receiver;
    Clock::time_point last_activity = Clock::now();
    bool watching_idle = false;  // before a connection stands, the connect time-out rules
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    long connections = 0;
    bool in_head = false;
    bool location_seen = false;
    // The final response head is in and was handed to the receiver; no other head follows it.
    bool head_complete = false;
    int status_code = 0;
    std::string header_text;
    std::int64_t body_bytes = 0;
    bool refused = false;
    bool over_bound = false;
    // Why the exchange was stopped when a bound of ours stopped it rather than libcurl.
    std::string stopped_by;
    char curl_error[CURL_ERROR_SIZE] = {};
};

std::string size_text(std::int64_t bytes) {
    constexpr std::int64_t mib = 1024 * 1024;
    return bytes % mib == 0 ? std::to_string(bytes / mib) + " MiB"
                            : std::to_string(bytes) + " bytes";
}

// The body's bound ended the exchange. libcurl's own words for it ("Failure writing output to
// destination") would read like a full disk. Runs inside libcurl's callbacks: throws nothing.
void stop_over_size(Exchange& exchange) noexcept {
    exchange.over_bound = true;
    try {
        exchange.stopped_by =
            "the reply is larger than " + size_text(exchange.request.max_body_bytes);
    } catch (...) {
    }
}

// The head ends a response that libcurl will not follow: hand it over.
bool deliver_head(Exchange& exchange) {
    const bool followed = exchange.request.follow_redirects && exchange.location_seen &&
                          is_followed_redirect(exchange.status_code);
    if (exchange.status_code < 200 || followed) return true;
    exchange.head_complete = true;
    if (exchange.receiver.on_head &&
        !exchange.receiver.on_head(exchange.status_code, exchange.header_text)) {
        exchange.refused = true;
        return false;
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    exchange.touch();
    try {
        if (text::starts_with_ignoring_case(line, "HTTP/")) {
            // A new response: an interim 1xx head or the head of the next request in a chain.
            exchange.header_text.assign(line);
            exchange.header_text += "\r\n";
            exchange.status_code = status_code_of(line);
            exchange.in_head = true;
            exchange.location_seen = false;
            exchange.head_complete = false;
        } else if (exchange.in_head) {
            if (exchange.header_text.size() + line.size() > max_head_bytes) {
                exchange.over_bound = true;
                return 0;
            }
            exchange.header_text.append(line);
            exchange.header_text += "\r\n";
            if (text::starts_with_ignoring_case(line, "Location:")) exchange.location_seen = true;
            if (line.empty()) {
                exchange.in_head = false;
                if (!deliver_head(exchange)) return 0;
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
    // The body of a redirect that is followed, or of an interim response, is no one's.
    if (!exchange.head_complete) return length;
    const std::int64_t limit = exchange.request.max_body_bytes;
    if (limit > 0 && static_cast<std::int64_t>(length) > limit - exchange.body_bytes) {
        stop_over_size(exchange);
        return 0;
    }
    exchange.body_bytes += static_cast<std::int64_t>(length);
    if (!exchange.receiver.on_body) return length;
    const std::size_t piece =
        exchange.request.max_piece_bytes > 0 ? exchange.request.max_piece_bytes : length;
    try {
        for (std::size_t at = 0; at < length; at += piece) {
            if (!exchange.receiver.on_body({data + at, std::min(piece, length - at)})) {
                exchange.refused = true;
                return 0;
            }
        }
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
    return 0;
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

bool set_timeouts(CurlEasy& easy, std::chrono::milliseconds connect_limit, Exchange& exchange) {
    // libcurl reads zero as its own default of five minutes.
    const long connect_ms = std::max(1L, static_cast<long>(connect_limit.count()));
    return easy.set(CURLOPT_CONNECTTIMEOUT_MS, connect_ms) && easy.set(CURLOPT_NOSIGNAL, 1L) &&
           easy.set(CURLOPT_NOPROGRESS, 0L) && easy.set(CURLOPT_XFERINFOFUNCTION, &on_progress) &&
           easy.set(CURLOPT_XFERINFODATA, &exchange);
}

bool set_connection(CurlEasy& easy, const TransferRequest& request) {
    const long version = request.http_1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
    const bool bounded =
        request.max_body_bytes <= 0 ||
        easy.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    return easy.set(CURLOPT_FORBID_REUSE, 1L) && easy.set(CURLOPT_FRESH_CONNECT, 1L) &&
           easy.set(CURLOPT_HTTP_VERSION, version) &&
           easy.set(CURLOPT_PROTOCOLS_STR, "http,https") && bounded &&
           easy.set(CURLOPT_BUFFERSIZE, request.receive_buffer_bytes > 0
                                            ? request.receive_buffer_bytes
                                            : receive_buffer_bytes);
}

// HEAD never carries a body (libcurl would wait for one in the reply otherwise); POST and PUT
// always do, if only an empty one, so that they carry a Content-Length.
bool sends_body(const TransferRequest& request) {
    if (request.method == Method::head) return false;
    return !request.body.empty() || request.method == Method::post || request.method == Method::put;
}

bool set_method_and_body(CurlEasy& easy, const TransferRequest& request) {
    if (request.method == Method::head) return easy.set(CURLOPT_NOBODY, 1L);
    if (!sends_body(request)) {
        return std::string_view(method_name(request.method)) == "GET"
                   ? easy.set(CURLOPT_HTTPGET, 1L)
                   : easy.set(CURLOPT_CUSTOMREQUEST, method_name(request.method));
    }
    const bool method_set = request.method == Method::post
                                ? easy.set(CURLOPT_POST, 1L)
                                : easy.set(CURLOPT_CUSTOMREQUEST, method_name(request.method));
    return method_set &&
           easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) &&
           easy.set(CURLOPT_POSTFIELDS, request.body.data());
}

bool set_request(CurlEasy& easy, const TransferRequest& request, Exchange& exchange) {
    return easy.set(CURLOPT_URL, request.url.c_str()) && easy.set(CURLOPT_PATH_AS_IS, 1L) &&
           easy.set(CURLOPT_ERRORBUFFER, exchange.curl_error) &&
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
        if (text::starts_with_ignoring_case(line, field)) return true;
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
    easy.info(CURLINFO_SIZE_UPLOAD_T, &sent);
    easy.info(CURLINFO_CONTENT_LENGTH_UPLOAD_T, &expected);
    return expected <= 0 || sent >= expected;
}

// Where the exchange stopped decides the failure: before the request of the last hop went out
// (711), while waiting for its response head (712), or while reading its body (713).
RequestFailure classify(const CurlEasy& easy, CURLcode code, const Exchange& exchange) {
    if (code == CURLE_TOO_MANY_REDIRECTS) return RequestFailure::no_response;
    // The announced length alone can give the body away as too large, before the head ends.
    if (code == CURLE_FILESIZE_EXCEEDED) return RequestFailure::read;
    long redirects = 0;
    easy.info(CURLINFO_REDIRECT_COUNT, &redirects);
    if (exchange.connections <= redirects) return RequestFailure::send;
    if (exchange.head_complete) return RequestFailure::read;
    if (code == CURLE_SEND_ERROR || !upload_complete(easy)) return RequestFailure::send;
    return RequestFailure::no_response;
}

std::string milliseconds_text(std::chrono::milliseconds span) {
    return std::to_string(span.count()) + " ms";
}

// Waits on the exchange in short steps, running the session's waiter, until libcurl ends it or
// a bound does. Returns libcurl's result, or a time-out or abort code of ours.
CURLcode run(Session& session, CurlEasy& easy, Exchange& exchange) {
    CurlMulti multi(easy);
    if (!multi) return CURLE_FAILED_INIT;
    const Clock::time_point started = Clock::now();
    const auto idle_limit = exchange.request.limits.idle;
    const auto deadline = exchange.request.limits.deadline;
    Clock::time_point last_pump = started;
    for (;;) {
        int running = 0;
        if (multi.perform(running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = multi.info_read(left)) {
                if (message->msg == CURLMSG_DONE) return message->data.result;
            }
            return CURLE_FAILED_INIT;
        }
        const Clock::time_point now = Clock::now();
        if (session.abandoned()) {
            exchange.over_bound = true;
            exchange.stopped_by = abandoned_text;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (deadline.count() > 0 && now - started >= deadline) {
            exchange.over_bound = true;
            exchange.stopped_by = "not done within " + milliseconds_text(deadline);
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (exchange.watching_idle && now - exchange.last_activity >= idle_limit) {
            exchange.stopped_by = "no byte for " + milliseconds_text(idle_limit);
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (now - last_pump >= pump_interval) {
            // An abandon from inside the waiter is seen at the top of the next turn.
            session.keep_going();
            last_pump = Clock::now();
            if (exchange.receiver.keep_going && !exchange.receiver.keep_going()) {
                exchange.refused = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
            continue;
        }
        multi.poll(static_cast<int>(longest_wait.count()));
    }
}

StreamResult failed(RequestFailure failure, std::string error_text) {
    StreamResult result;
    result.failure = failure;
    result.error_text = std::move(error_text);
    return result;
}

std::string error_text(const CurlEasy& easy, CURLcode code, const Exchange& exchange) {
    if (!exchange.stopped_by.empty()) return exchange.stopped_by;
    if (exchange.curl_error[0] != '\0') return exchange.curl_error;
    return easy.error_text(code);
}

// libcurl refused an option of the request before anything was sent.
constexpr const char* refused_option = "libcurl refused an option";

StreamResult run_exchange(Session& session, const TransferRequest& request, Exchange& exchange) {
    if (session.abandoned()) {
        StreamResult result = failed(RequestFailure::send, abandoned_text);
        result.discarded = true;
        return result;
    }
    CurlEasy easy;
    if (!easy) {
        const std::string& why = curl_library_error();
        return failed(RequestFailure::client_unavailable, why.empty() ? "no libcurl handle" : why);
    }
    // The request's proxy is the last word: an empty one keeps libcurl from taking one from the
    // environment, and an empty exception list keeps it from reading no_proxy.
    if (!easy.set(CURLOPT_PROXY, request.proxy.c_str()) || !easy.set(CURLOPT_NOPROXY, "")) {
        return failed(RequestFailure::session, refused_option);
    }
    if (!set_timeouts(easy, request.limits.connect, exchange)) {
        return failed(RequestFailure::timeouts, refused_option);
    }
    if (!set_connection(easy, request)) return failed(RequestFailure::connection, refused_option);
    if (!set_request(easy, request, exchange)) {
        return failed(RequestFailure::request, refused_option);
    }
    if (!set_credentials(easy, request)) {
        return failed(RequestFailure::credentials, refused_option);
    }
    if (!set_redirects(easy, request.follow_redirects)) {
        return failed(RequestFailure::redirects, refused_option);
    }
    HeaderList headers;
    if (!set_headers(easy, request, headers)) {
        return failed(RequestFailure::headers, refused_option);
    }

    const CURLcode code = run(session, easy, exchange);
    StreamResult result;
    if (code == CURLE_FILESIZE_EXCEEDED) stop_over_size(exchange);
    result.discarded = exchange.over_bound;
    if (exchange.refused && !exchange.over_bound) {
        result.refused = true;
    } else if (code != CURLE_OK || !exchange.head_complete) {
        result.failure = classify(easy, code, exchange);
        result.curl_code = static_cast<int>(code);
        result.error_text =
            code == CURLE_OK ? "no complete response head" : error_text(easy, code, exchange);
    }
    return result;
}

}  // namespace

StreamResult stream_transfer(Session& session, const TransferRequest& request,
                             const TransferReceiver& receiver) {
    const Clock::time_point started = Clock::now();
    Exchange record(request, receiver);
    StreamResult result = run_exchange(session, request, record);
    session.log_request(
        {.method = method_name(request.method),
         .url = request.url,
         .status_code = record.head_complete ? record.status_code : 0,
         .body_bytes = record.body_bytes,
         .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started),
         .failure = result.failure,
         .error_text = result.error_text,
         .curl_code = result.curl_code});
    return result;
}

TransferResult perform_transfer(Session& session, const TransferRequest& request) {
    TransferResult result;
    TransferReceiver receiver;
    receiver.on_head = [&result](int status_code, const std::string& header_text) {
        result.header_text = header_text;
        result.status_code = status_code;
        return true;
    };
    receiver.on_body = [&result](std::string_view piece) {
        result.body.insert(result.body.end(), piece.begin(), piece.end());
        return true;
    };
    const StreamResult streamed = stream_transfer(session, request, receiver);
    result.failure = streamed.failure;
    result.error_text = streamed.error_text;
    result.curl_code = streamed.curl_code;
    if (streamed.discarded || (result.failure && result.failure != RequestFailure::read)) {
        result.header_text.clear();
        result.status_code = 0;
        result.body = text::Bytes();
    }
    return result;
}

}  // namespace lorevane::net
