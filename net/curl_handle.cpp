#include "net/curl_handle.h"

#include <utility>

namespace lorevane::net {
namespace {

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

CurlEasy::CurlEasy() : handle_(curl_ready() ? curl_easy_init() : nullptr) {}

CurlEasy::~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

HeaderList::~HeaderList() {
    curl_slist_free_all(list_);
}

HeaderList::HeaderList(HeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

HeaderList& HeaderList::operator=(HeaderList&& other) noexcept {
    std::swap(list_, other.list_);
    return *this;
}

bool HeaderList::append(const std::string& line) {
    curl_slist* const longer = curl_slist_append(list_, line.c_str());
    if (longer == nullptr) return false;
    list_ = longer;
    return true;
}

CurlMulti::CurlMulti(CurlEasy& easy)
    : handle_(curl_ready() ? curl_multi_init() : nullptr), easy_(easy.get()) {
    added_ =
        handle_ != nullptr && easy_ != nullptr && curl_multi_add_handle(handle_, easy_) == CURLM_OK;
}

CurlMulti::~CurlMulti() {
    if (added_) curl_multi_remove_handle(handle_, easy_);
    if (handle_ != nullptr) curl_multi_cleanup(handle_);
}

CurlUrl::CurlUrl() : handle_(curl_url()) {}

CurlUrl::~CurlUrl() {
    curl_url_cleanup(handle_);
}

CurlUrl::CurlUrl(CurlUrl&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlUrl& CurlUrl::operator=(CurlUrl&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

std::string CurlUrl::part(CURLUPart which) const {
    char* value = nullptr;
    if (curl_url_get(handle_, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string result(value);
    curl_free(value);
    return result;
}

}  // namespace lorevane::net
