#pragma once

#include <string>

// The numbered failures of one request.
namespace lorevane::net {

enum class RequestFailure {
    client_unavailable = 700,  // libcurl could not be initialised or gave no handle
    url = 701,                 // not an http or https URL that can be parsed
    session = 702,             // proxy set-up
    connection = 703,          // connection set-up
    request = 704,             // method, target, body and callbacks
    timeouts = 705,
    credentials = 707,  // server or proxy
    redirects = 709,
    headers = 710,
    send = 711,         // nothing usable was sent: resolve, connect, TLS or the send itself failed
    no_response = 712,  // the request went out but no complete response head came back
    read = 713,         // the body broke off after the head
};

// The message written into the caller's status text, as GBK text.
std::string failure_message(RequestFailure failure);

// A failure on the way to the server and back (nothing could be sent, no response head came,
// the body broke off, a time-out in any of them), which the same request may not meet later;
// the others are the request's own.
bool network_failure(RequestFailure failure);

}  // namespace lorevane::net
