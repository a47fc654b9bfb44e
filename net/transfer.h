#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/request_failure.h"
#include "net/session.h"
#include "text/gbk_text.h"

// One exchange over libcurl: page fetches, picture fetches and file downloads all go through
// here. The exchange runs on the calling thread; while it waits for bytes it runs its session's
// waiter at short intervals (the window's runs window messages, so handlers run nested).
namespace lorevane::net {

// Method indices of the request engine; a value outside the table sends GET.
enum class Method { get = 0, post, head, put, options, del, trace, connect };

struct TransferRequest {
    std::string url;  // as request_url made it
    Method method = Method::get;
    std::string body;          // sent with every method but HEAD; POST and PUT always send one
    std::string header_block;  // lines joined by CR LF; empty lines carry no header
    bool follow_redirects = true;
    std::string user_name;  // server credentials, used when both are non-empty
    std::string password;
    // [scheme://]host:port; empty means none. Either way the environment is not asked.
    std::string proxy;
    std::string proxy_user;
    std::string proxy_password;
    TransferLimits limits;            // a deadline of zero: no bound on the whole exchange
    std::int64_t max_body_bytes = 0;  // a longer body fails the exchange; 0: no bound
    std::size_t max_piece_bytes = 0;  // the largest body piece handed over at once; 0: as read
    // libcurl's receive buffer; 0: a large one, for fast downloads. While bytes keep coming,
    // libcurl reads up to a hundred buffers in one turn of the wait loop, and pending window
    // messages wait for all of them.
    long receive_buffer_bytes = 0;
    bool http_1_0 = false;
};

// What a streamed exchange hands over as it arrives.
struct TransferReceiver {
    // The final response's head (status line and header lines, each ending in CR LF, then
    // CR LF), once, before any byte of its body. False ends the exchange there.
    std::function<bool(int status_code, const std::string& header_text)> on_head;
    // One piece of the body. False ends the exchange there.
    std::function<bool(std::string_view piece)> on_body;
    // Asked while the exchange waits, after the session's waiter ran: false ends the exchange
    // there, so that a caller can stop a transfer that has gone silent.
    std::function<bool()> keep_going;
};

struct StreamResult {
    // Absent when the server ended the body (or the receiver ended the exchange).
    std::optional<RequestFailure> failure;
    // With a failure: what stopped the exchange, in libcurl's words where libcurl stopped it.
    std::string error_text;
    // With a failure that libcurl reported: its own code (CURLcode); 0 otherwise.
    int curl_code = 0;
    // The receiver's on_head, on_body or keep_going returned false.
    bool refused = false;
    // The exchange broke a bound (body size, deadline) or was abandoned: what arrived is not
    // to be used.
    bool discarded = false;
};

// Every exchange, whatever its end, gives the session's log one line.
StreamResult stream_transfer(Session& session, const TransferRequest& request,
                             const TransferReceiver& receiver);

struct TransferResult {
    // Absent on success. After `read` the head and the body received so far are kept, unless
    // the exchange broke a bound or was abandoned: then both are empty.
    std::optional<RequestFailure> failure;
    std::string error_text;  // as in StreamResult
    int curl_code = 0;       // as in StreamResult
    // Status line and header lines of the last response, each ending in CR LF, then CR LF.
    std::string header_text;
    int status_code = 0;  // of that response; 0 when the header text is empty
    text::Bytes body;
};

// The whole exchange, its body collected in memory.
TransferResult perform_transfer(Session& session, const TransferRequest& request);

}  // namespace lorevane::net
