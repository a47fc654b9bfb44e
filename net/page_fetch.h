#pragma once

#include <optional>
#include <string>

#include "net/request_failure.h"
#include "net/session.h"
#include "net/transfer.h"
#include "text/gbk_text.h"

// The request engine behind every page the program reads. Texts are GBK.
namespace lorevane::net {

// One request. Only the address must be given; every other field has its default.
struct WebRequest {
    std::string url{};  // absolute, http or https
    Method method = Method::get;
    std::string post_text{};         // the body when `post_bytes` is empty
    std::string send_cookies{};      // name=value items joined by "; "
    std::string received_cookies{};  // the response's cookies are appended to this
    std::string extra_headers{};     // the caller's lines, CR LF between them; they come first
    bool no_redirect = false;
    std::string user_name{};  // Basic credentials for the server, used when both are given
    std::string password{};
    std::string proxy{};  // host:port; empty: no proxy
    std::string proxy_user{};
    std::string proxy_password{};
    int timeout_seconds = 0;  // connect and idle limit; below 1: those of the session
    bool update_cookies = true;
    bool add_default_headers = true;
    text::Bytes post_bytes{};
    bool capitalize_names = true;
};

// What one request gives back.
struct WebResponse {
    std::string page;  // GBK page text; empty after a failure
    // The status line after "HTTP/1.1 ", or the numbered failure message.
    std::string status_text;
    std::string response_headers;  // status line and header lines, each ending in CR LF, then CR LF
    int status_code = 0;           // of the response head above; 0 without one
    std::string send_cookies;      // the merged cookies when they were merged, else as sent
    std::string received_cookies;  // as given, then the response's cookies (or the merged text)
    std::string redirect_location;  // the last Location line's value
    text::Bytes body_bytes;         // the body as received
    // The numbered failure, also after a "713" whose place in `status_text` the status line took.
    std::optional<RequestFailure> failure;
    std::string error_text;  // with a failure: what stopped the exchange (libcurl's words)
};

// A failure writes its numbered message (700 to 712) into `status_text` and leaves the page
// empty. A body that breaks off after the response head leaves "713" there, while the other
// outputs and the page are made from what arrived. A body over 16 MiB, an exchange that has
// not ended by the session's deadline, and one whose session was abandoned give "713" or the
// failure of the stage they stopped in, and an empty page. An HTTP error status is no failure:
// its page is returned.
WebResponse web_request(Session& session, const WebRequest& request);

// A page with the failure that stopped it, so that a caller can tell a site that answered with
// nothing it can read (an error page, an empty page) from one that could not be reached.
struct FetchedPage {
    std::string text;  // GBK page text: empty after a failure, what arrived after a "713"
    std::optional<RequestFailure> failure;
    std::string error_text;  // with a failure: what stopped the exchange (libcurl's words)
    // The HTTP status of the response read, and its status line without the version
    // ("404 Not Found"); 0 and empty when no response head was read.
    int status = 0;
    std::string status_text;
    // No page came back: no connection, no response, a time-out or a broken bound.
    bool unreachable() const { return failure.has_value() && text.empty(); }
};

// GET `url` with every default.
FetchedPage fetch_page(Session& session, const std::string& url);

// The text of fetch_page: the page as GBK text, empty text on any failure.
std::string fetch_page_text(Session& session, const std::string& url);

}  // namespace lorevane::net
