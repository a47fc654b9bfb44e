#include "net/request_url.h"

#include <algorithm>

#include "net/curl_handle.h"
#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

// The URL as libcurl takes it: printable ASCII as it stands, each GBK character as the
// escaped bytes of its UTF-8 form, and every byte that is not part of a valid GBK character
// escaped as itself, so that no byte can turn into a character that changes the host.
std::string escape_unsafe_bytes(std::string_view gbk) {
    std::string escaped;
    escaped.reserve(gbk.size());
    for (std::size_t at = 0; at < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        if (byte < 0x80) {
            if (byte > 0x20 && byte < 0x7F) {
                escaped += gbk[at];
            } else {
                text::append_percent_escaped(escaped, byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = at + 1 < gbk.size() ? 2 : 1;
        const std::string utf8 = text::to_utf8(gbk.substr(at, length));
        if (utf8.find('?') != std::string::npos) {
            // Not a GBK character: this byte alone, and the next one is read afresh.
            text::append_percent_escaped(escaped, byte);
            ++at;
            continue;
        }
        text::append_percent_escaped(escaped, utf8);
        at += length;
    }
    return escaped;
}

}  // namespace

std::optional<std::string> request_url(std::string_view gbk_url) {
    const std::string escaped = escape_unsafe_bytes(gbk_url);
    CurlUrl url;
    if (!url.set(CURLUPART_URL, escaped.c_str(), CURLU_PATH_AS_IS)) {
        return std::nullopt;
    }
    const std::string scheme = url.part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // Credentials travel only through the request's own parameters.
    if (!url.set(CURLUPART_USER, nullptr, 0) || !url.set(CURLUPART_PASSWORD, nullptr, 0)) {
        return std::nullopt;
    }
    std::string result = url.part(CURLUPART_URL);
    // libcurl decodes escapes in the host and writes the host back decoded, so a host that
    // holds or decodes to a byte outside printable ASCII would come out raw.
    const auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
    if (result.empty() || !std::ranges::all_of(result, printable)) return std::nullopt;
    return result;
}

}  // namespace lorevane::net
