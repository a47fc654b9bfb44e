/*
 * Wraps the libcurl handles reached through `curl_library()`. When that call gives null, a wrapper
 * holds no handle and tests false. CurlMulti borrows an easy handle: it adds the handle on
 * construction and removes it before its own cleanup, so the CurlEasy must outlive it. Move
 * assignment swaps the two objects, so the handle that was held is freed when the other object is
 * destroyed.
 */
#include "net/curl_handle.h"

#include <utility>

#include "net/curl_library.h"

namespace lorevane::net {

// Depends on `curl_` being declared before `handle_`, because `handle_` is made through `curl_`.
CurlEasy::CurlEasy() : curl_(curl_library()), handle_(curl_ ? curl_->easy_init() : nullptr) {}

CurlEasy::~CurlEasy() {
    // A null handle, whether from a failed load or from a move, skips the cleanup, so a null
    // `curl_` is never dereferenced.
    if (handle_ != nullptr) curl_->easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept
    : curl_(other.curl_), handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    std::swap(curl_, other.curl_);
    std::swap(handle_, other.handle_);
    return *this;
}

HeaderList::~HeaderList() {
    // A list holds lines only once the library has made it.
    if (list_ != nullptr) curl_library()->slist_free_all(list_);
}

HeaderList::HeaderList(HeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

HeaderList& HeaderList::operator=(HeaderList&& other) noexcept {
    std::swap(list_, other.list_);
    return *this;
}

bool HeaderList::append(const std::string& line) {
    const CurlLibrary* const curl = curl_library();
    if (curl == nullptr) return false;
    // On failure libcurl gives null and the old list stays valid, so `list_` is replaced only on
    // success.
    curl_slist* const longer = curl->slist_append(list_, line.c_str());
    if (longer == nullptr) return false;
    list_ = longer;
    return true;
}

CurlMulti::CurlMulti(CurlEasy& easy)
    : curl_(curl_library()), handle_(curl_ ? curl_->multi_init() : nullptr), easy_(easy.get()) {
    // `added_` is false if the multi handle was not made, if the easy handle is empty, or if the
    // add was refused. Only then does the destructor skip the removal.
    added_ = handle_ != nullptr && easy_ != nullptr &&
             curl_->multi_add_handle(handle_, easy_) == CURLM_OK;
}

CurlMulti::~CurlMulti() {
    if (added_) curl_->multi_remove_handle(handle_, easy_);
    if (handle_ != nullptr) curl_->multi_cleanup(handle_);
}

CURLMcode CurlMulti::perform(int& running) const {
    return curl_->multi_perform(handle_, &running);
}

CURLMsg* CurlMulti::info_read(int& left) const {
    return curl_->multi_info_read(handle_, &left);
}

CURLMcode CurlMulti::poll(int milliseconds) const {
    return curl_->multi_poll(handle_, nullptr, 0, milliseconds, nullptr);
}

CurlUrl::CurlUrl() : curl_(curl_library()), handle_(curl_ ? curl_->url() : nullptr) {}

CurlUrl::~CurlUrl() {
    if (handle_ != nullptr) curl_->url_cleanup(handle_);
}

CurlUrl::CurlUrl(CurlUrl&& other) noexcept
    : curl_(other.curl_), handle_(std::exchange(other.handle_, nullptr)) {}

CurlUrl& CurlUrl::operator=(CurlUrl&& other) noexcept {
    std::swap(curl_, other.curl_);
    std::swap(handle_, other.handle_);
    return *this;
}

bool CurlUrl::set(CURLUPart which, const char* value, unsigned int flags) {
    return handle_ != nullptr && curl_->url_set(handle_, which, value, flags) == CURLUE_OK;
}

std::string CurlUrl::part(CURLUPart which) const {
    char* value = nullptr;
    if (handle_ == nullptr || curl_->url_get(handle_, which, &value, 0) != CURLUE_OK ||
        value == nullptr)
        return {};
    std::string result(value);
    // Text returned by `url_get` belongs to libcurl and is freed with its `free`.
    curl_->free(value);
    return result;
}

}  // namespace lorevane::net
