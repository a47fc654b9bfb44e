#include "net/request_url.h"

#include "net/curl_handle.h"
#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

std::string escape_unsafe_bytes(std::string_view utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::optional<std::string> request_url(std::string_view gbk_url) {
    const std::string escaped = escape_unsafe_bytes(text::to_utf8(gbk_url));
    CurlUrl url;
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, escaped.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string scheme = url.part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // Credentials travel only through the request's own parameters.
    if (curl_url_set(url.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string result = url.part(CURLUPART_URL);
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace lorevane::net
