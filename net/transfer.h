#pragma once

#include <optional>
#include <string>

#include "net/request_failure.h"
#include "text/gbk_text.h"

namespace lorevane::net {

// Everything one exchange over libcurl needs; texts are sent as their bytes.
struct TransferRequest {
    std::string url;           // as request_url made it
    int method = 0;            // index of the method table; any other value is GET
    std::string body;          // sent with every method but HEAD; POST and PUT always send one
    std::string header_block;  // lines joined by CR LF; empty lines carry no header
    bool follow_redirects = true;
    std::string user_name;  // server credentials, used when both are non-empty
    std::string password;
    std::string proxy;  // host:port; empty means none, whatever the environment says
    std::string proxy_user;
    std::string proxy_password;
    int timeout_seconds = 30;  // connect time-out, and how long the exchange may go silent
};

struct TransferResult {
    // Absent on success. After `read` the head and the body received so far are kept.
    std::optional<RequestFailure> failure;
    // Status line and header lines of the last response, each ending in CR LF, then CR LF.
    std::string header_text;
    text::Bytes body;
};

TransferResult perform_transfer(const TransferRequest& request);

}  // namespace lorevane::net
