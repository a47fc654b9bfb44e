#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/request_failure.h"
#include "text/gbk_text.h"

// One exchange over libcurl: page fetches, picture fetches and file downloads all go through
// here. The exchange runs on the calling thread; while it waits for bytes it lets pending
// window messages run (ui/pending_messages.h) at short intervals, so handlers run nested.
namespace lorevane::net {

// Method indices of the request engine; a value outside the table sends GET.
enum class Method { get = 0, post, head, put, options, del, trace, connect };

// How long an exchange may wait. The defaults are the program's own.
struct TransferLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(30);  // for a connection to stand
    std::chrono::milliseconds idle = std::chrono::seconds(30);     // without a byte, once connected
    std::chrono::milliseconds deadline = std::chrono::seconds(120);  // the whole exchange
};

// The limits that page, picture and file requests start from; a test sets short ones so that
// a time-out it provokes takes milliseconds. Safe to read from any thread.
TransferLimits transfer_limits();
void set_transfer_limits(const TransferLimits& limits);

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
    // Asked while the exchange waits, after pending window messages ran: false ends the
    // exchange there, so that a caller can stop a transfer that has gone silent.
    std::function<bool()> keep_going;
};

struct StreamResult {
    // Absent when the server ended the body (or the receiver ended the exchange).
    std::optional<RequestFailure> failure;
    // The receiver's on_head, on_body or keep_going returned false.
    bool refused = false;
    // The exchange broke a bound (body size, deadline) or was abandoned: what arrived is not
    // to be used.
    bool discarded = false;
};

StreamResult stream_transfer(const TransferRequest& request, const TransferReceiver& receiver);

struct TransferResult {
    // Absent on success. After `read` the head and the body received so far are kept, unless
    // the exchange broke a bound or was abandoned: then both are empty.
    std::optional<RequestFailure> failure;
    // Status line and header lines of the last response, each ending in CR LF, then CR LF.
    std::string header_text;
    text::Bytes body;
};

// The whole exchange, its body collected in memory.
TransferResult perform_transfer(const TransferRequest& request);

// Ends every exchange under way with a failure and makes every later one fail at once. The
// program calls it when its last window has closed, so that handlers still running unwind.
void abandon_transfers();
// Whether abandon_transfers has been called: the program is ending.
bool transfers_abandoned();

}  // namespace lorevane::net
