#include <curl/curl.h>

#include <memory>

#include "catalogue/catalogue.h"

namespace lorevane::catalogue {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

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
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return {};
    text::Bytes body;
    CURL* handle = curl.get();
    // The address comes from a page: only web addresses are fetched, never local files.
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout_seconds);
    // A server that stops sending for this long counts as failed.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(handle) != CURLE_OK) return {};
    return body;
}

}  // namespace lorevane::catalogue
