#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/request_failure.h"

// One conversation with the site: what a front end decides for every request it makes. The
// window makes one whose waiting runs window messages and which it abandons when its last
// window closes; a command line makes one that runs nothing and watches for Ctrl-C; a test
// makes as many as it likes, with limits of milliseconds. Pages, pictures and downloads all
// take a session; nothing about them is process-wide.
namespace lorevane::net {

// How long an exchange may wait. The defaults are the program's own.
struct TransferLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(30);  // for a connection to stand
    std::chrono::milliseconds idle = std::chrono::seconds(30);     // without a byte, once connected
    std::chrono::milliseconds deadline = std::chrono::seconds(120);  // the whole exchange
};

// What one request came to, as the log prints it.
struct RequestRecord {
    std::string_view method{};
    std::string_view url{};  // as sent
    int status_code = 0;     // of the last response head; 0 when none came
    std::int64_t body_bytes = 0;
    std::chrono::milliseconds elapsed{};
    std::optional<RequestFailure> failure{};
    std::string_view error_text{};  // why it failed, in libcurl's words where libcurl said
    int curl_code = 0;              // libcurl's own code for the failure; 0 when it gave none
};

// The log's line for one request: method, address, status ("-" without a response), bytes and
// milliseconds, then on failure its number, libcurl's code and the error text.
std::string request_log_line(const RequestRecord& record);

class Session {
  public:
    // Run while a transfer waits for bytes and while a long match runs; false abandons the
    // session.
    using Waiter = std::function<bool()>;
    // The proxy for a download of `url`, as TransferRequest::proxy takes it; empty: direct.
    using ProxyRule = std::function<std::string(const std::string& url)>;
    using LogSink = std::function<void(const std::string& line)>;

    // Without a waiter, waiting runs nothing. Downloads take the proxy that the system's
    // configuration names; nothing is logged.
    explicit Session(Waiter waiter = {});
    // A session for another thread: the limits, proxy rule and log of `settings`, and a waiter
    // of its own.
    Session(const Session& settings, Waiter waiter);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the waiter; false once the session is abandoned (by the waiter or before).
    bool keep_going();
    // Ends this session's transfers under way with a failure, gives up its matches and makes
    // its later transfers fail at once. Other sessions go on.
    void abandon() { abandoned_ = true; }
    bool abandoned() const { return abandoned_; }

    const TransferLimits& limits() const { return limits_; }
    void set_limits(const TransferLimits& limits) { limits_ = limits; }

    // The User-Agent values that pages and downloads send.
    std::string_view page_user_agent() const;
    std::string_view download_user_agent() const;

    std::string download_proxy(const std::string& url) const;
    void set_download_proxy(ProxyRule rule) { download_proxy_ = std::move(rule); }

    // With a sink, every request of the session hands it one line (request_log_line).
    void set_log(LogSink sink) { log_ = std::move(sink); }
    void log_request(const RequestRecord& record) const;
    // A line of the log's own beside the requests' (UTF-8): what became of the work they served,
    // such as why a download failed when its requests did not.
    void log_note(const std::string& line) const;

  private:
    Waiter waiter_;
    std::atomic<bool> abandoned_{false};
    TransferLimits limits_;
    ProxyRule download_proxy_;
    LogSink log_;
};

}  // namespace lorevane::net
