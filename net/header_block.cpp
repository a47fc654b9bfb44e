#include "net/header_block.h"

#include "net/header_text.h"
#include "net/page_fetch.h"
#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

struct DefaultLine {
    std::string_view search;
    std::string_view line;
    bool post_only;
};

// The search texts are substring tests anywhere in the block; "Content-Type:" alone has no
// blank after its colon. The User-Agent line, which comes first, is the session's.
//
// "Accept-Encoding: gbk, GB2312" names charsets, not content codings; a server knows neither as
// a coding, so it sends the body uncompressed, which is the only form the response step reads
// (curl is not asked to decode). It goes out exactly as the site has always received it.
constexpr std::string_view user_agent_search = "User-Agent: ";
constexpr DefaultLine default_lines[] = {
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
};

}  // namespace

std::string build_header_block(std::string_view extra_headers, Method method,
                               bool add_default_headers, bool capitalize_names,
                               std::string_view user_agent, std::string_view send_cookies) {
    std::string block;
    if (!extra_headers.empty()) {
        block = extra_headers;
        block += "\r\n";
    }
    if (add_default_headers) {
        if (!text::contains(block, user_agent_search, true)) {
            block += user_agent_search;
            block += user_agent;
            block += "\r\n";
        }
        for (const DefaultLine& row : default_lines) {
            if (row.post_only && method != Method::post) continue;
            if (text::contains(block, row.search, true)) continue;
            block += row.line;
            block += "\r\n";
        }
    }
    if (capitalize_names) block = capitalize_header_names(block);
    if (text::contains(block, "Connection") && header_value(block, "Connection") == "keep-alive") {
        block = text::replace_all(block, "Connection: keep-alive\r\n", "");
    }
    if (!send_cookies.empty() && !text::contains(block, "Cookie:", true)) {
        block += "\r\n";
        if (!text::contains(send_cookies, "Cookie:", true)) block += "Cookie: ";
        block += send_cookies;
        block += "\r\n";
    }
    return block;
}

}  // namespace lorevane::net
