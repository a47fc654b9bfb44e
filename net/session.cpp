#include "net/session.h"

#include <utility>

#include "net/system_proxy.h"

namespace lorevane::net {
namespace {

// Sites shape their markup by the browser they see, and the patterns were written against the
// pages served to this one; downloads have always gone out as an older browser's.
constexpr std::string_view page_agent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
constexpr std::string_view download_agent =
    "Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

}  // namespace

std::string request_log_line(const RequestRecord& record) {
    std::string line(record.method);
    line += ' ';
    line += record.url;
    line += ' ';
    line += record.status_code > 0 ? std::to_string(record.status_code) : "-";
    line += ' ' + std::to_string(record.body_bytes) + " bytes ";
    line += std::to_string(record.elapsed.count()) + " ms";
    if (record.failure) {
        line += " failed " + std::to_string(static_cast<int>(*record.failure));
        if (record.curl_code != 0) line += " (curl " + std::to_string(record.curl_code) + ")";
        if (!record.error_text.empty()) {
            line += ": ";
            line += record.error_text;
        }
    }
    return line;
}

Session::Session(Waiter waiter) : waiter_(std::move(waiter)) {}

Session::Session(const Session& settings, Waiter waiter)
    : waiter_(std::move(waiter)),
      limits_(settings.limits_),
      download_proxy_(settings.download_proxy_),
      log_(settings.log_) {}

bool Session::keep_going() {
    if (abandoned_) return false;
    if (waiter_ && !waiter_()) abandoned_ = true;
    return !abandoned_;
}

std::string_view Session::page_user_agent() const {
    return page_agent;
}

std::string_view Session::download_user_agent() const {
    return download_agent;
}

// libproxy reads the configuration afresh for each download, so a change the user makes
// while the program runs counts from the next one.
std::string Session::download_proxy(const std::string& url) const {
    if (download_proxy_) return download_proxy_(url);
    return SystemProxy().proxy_for(url);
}

void Session::log_request(const RequestRecord& record) const {
    if (log_) log_(request_log_line(record));
}

void Session::log_note(const std::string& line) const {
    if (log_) log_(line);
}

}  // namespace lorevane::net
