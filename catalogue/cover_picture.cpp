#include "catalogue/catalogue.h"
#include "net/curl_handle.h"

namespace lorevane::catalogue {
namespace {

constexpr long timeout_seconds = 30;
constexpr long max_redirects = 10;

size_t append_body(char* data, size_t size, size_t count, void* body) {
    auto* bytes = static_cast<text::Bytes*>(body);
    bytes->insert(bytes->end(), data, data + size * count);
    return size * count;
}

}  // namespace

text::Bytes fetch_picture(const std::string& address) {
    if (address.empty()) return {};
    net::CurlEasy curl;
    text::Bytes body;
    // The address comes from a page: only web addresses are fetched, never local files.
    const bool ready =
        curl && curl.set(CURLOPT_URL, address.c_str()) &&
        curl.set(CURLOPT_PROTOCOLS_STR, "http,https") &&
        curl.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
        curl.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)) &&
        curl.set(CURLOPT_FOLLOWLOCATION, 1L) && curl.set(CURLOPT_MAXREDIRS, max_redirects) &&
        curl.set(CURLOPT_CONNECTTIMEOUT, timeout_seconds) &&
        // A server that stops sending for this long counts as failed.
        curl.set(CURLOPT_LOW_SPEED_LIMIT, 1L) &&
        curl.set(CURLOPT_LOW_SPEED_TIME, timeout_seconds) && curl.set(CURLOPT_NOSIGNAL, 1L) &&
        curl.set(CURLOPT_WRITEFUNCTION, append_body) && curl.set(CURLOPT_WRITEDATA, &body);
    if (!ready || curl_easy_perform(curl.get()) != CURLE_OK) return {};
    return body;
}

}  // namespace lorevane::catalogue
