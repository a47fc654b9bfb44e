#include "net/response.h"

#include <algorithm>
#include <string_view>

#include "net/cookie_text.h"
#include "text/gbk_text.h"
#include "text/markup_text.h"

namespace lorevane::net {
namespace {

constexpr std::size_t charset_window = 1024;

std::string remove_ignoring_case(std::string_view text, std::string_view marker) {
    std::string result;
    long done = 1;
    for (long at = text::find(text, marker, 1, true); at != -1;
         at = text::find(text, marker, done, true)) {
        result.append(
            text.substr(static_cast<std::size_t>(done - 1), static_cast<std::size_t>(at - done)));
        done = at + static_cast<long>(marker.size());
    }
    result.append(text.substr(static_cast<std::size_t>(done - 1)));
    return result;
}

// Only the name=value part before the first ";" counts; path, expiry and the rest are dropped.
std::string set_cookie_value(const std::string& line) {
    const std::string value = text::contains(line, ";")
                                  ? text::text_between(line, "Set-Cookie:", ";")
                                  : remove_ignoring_case(line, "Set-Cookie:");
    return text::trim_blanks(value);
}

// Cookies the caller already holds are kept apart from the new ones by "; ", so that the
// last old item and the first new one do not run together.
void append_cookie(std::string& cookies, const std::string& item) {
    if (!cookies.empty() && !cookies.ends_with("; ")) cookies += "; ";
    cookies += item;
    cookies += "; ";
}

}  // namespace

void handle_response(Session& session, const std::string& header_text, text::Bytes body,
                     bool body_complete, bool update_cookies, WebResponse& outputs) {
    if (header_text.empty()) return;
    outputs.response_headers = header_text;
    // After a broken body the status line would report success; the failure message stays.
    if (body_complete) {
        const long line_end = text::find(header_text, "\r\n", 10);
        outputs.status_text = line_end == -1
                                  ? std::string()
                                  : header_text.substr(9, static_cast<std::size_t>(line_end - 10));
    }
    for (const std::string& line : text::split(header_text, "\r\n")) {
        if (text::text_before(line, ": ") == "Set-Cookie") {
            append_cookie(outputs.received_cookies, set_cookie_value(line));
        }
        if (text::starts_with_ignoring_case(line, "Location: ")) {
            outputs.redirect_location = line.substr(10);
        }
        session.keep_going();
    }
    if (outputs.received_cookies.ends_with("; ")) {
        outputs.received_cookies.resize(outputs.received_cookies.size() - 2);
    }
    if (update_cookies && !outputs.send_cookies.empty()) {
        const std::string merged = merge_cookies(outputs.send_cookies, outputs.received_cookies);
        outputs.received_cookies = merged;
        outputs.send_cookies = merged;
    }
    outputs.page = page_text(session, body);
    outputs.body_bytes = std::move(body);
    session.keep_going();
}

std::string page_text(Session& session, const text::Bytes& body) {
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    std::string page(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
    const std::string charset = text::declared_charset(page, charset_window);
    // A page in the program's own charset is not converted at all, however it spells it.
    if (!charset.empty() && !text::equals_ignoring_case(charset, "gbk") &&
        !text::equals_ignoring_case(charset, "gb2312")) {
        text::charset_to_gbk(bytes, charset.c_str(), page, [&session] { session.keep_going(); });
    }
    session.keep_going();
    return page;
}

}  // namespace lorevane::net
