#pragma once

#include <curl/curl.h>

#include <string>

#include "net/curl_library.h"

// Owners of the libcurl handles one request uses; each frees its handle on every way out.
namespace lorevane::net {

// One easy handle. Empty when libcurl could not be initialised or the handle not created.
class CurlEasy {
  public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    CURL* get() const { return handle_; }

    // True when libcurl accepted the option.
    template <typename Value>
    bool set(CURLoption option, Value value) {
        return curl_->easy_setopt(handle_, option, value) == CURLE_OK;
    }
    // libcurl's code for the information asked for, written to `value`.
    template <typename Value>
    CURLcode info(CURLINFO which, Value* value) const {
        return curl_->easy_getinfo(handle_, which, value);
    }
    // libcurl's words for `code`.
    const char* error_text(CURLcode code) const { return curl_->easy_strerror(code); }

  private:
    const CurlLibrary* curl_;
    CURL* handle_;
};

// A header list for CURLOPT_HTTPHEADER.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(HeaderList&& other) noexcept;
    HeaderList& operator=(HeaderList&& other) noexcept;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    // False when the line could not be added; the list keeps the lines added before.
    bool append(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// A multi handle that runs one easy handle, so that the caller can wait on it in short steps.
// The easy handle is taken off again before either is freed.
class CurlMulti {
  public:
    explicit CurlMulti(CurlEasy& easy);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // False when the multi handle could not be made or would not take the easy handle.
    explicit operator bool() const { return added_; }

    CURLMcode perform(int& running) const;
    // The next message of the transfer, with the count of those left after it; none at the end.
    CURLMsg* info_read(int& left) const;
    // Waits up to `milliseconds` for the transfer's sockets.
    CURLMcode poll(int milliseconds) const;

  private:
    const CurlLibrary* curl_;
    CURLM* handle_;
    CURL* easy_;
    bool added_ = false;
};

// A parsed URL.
class CurlUrl {
  public:
    CurlUrl();
    ~CurlUrl();
    CurlUrl(CurlUrl&& other) noexcept;
    CurlUrl& operator=(CurlUrl&& other) noexcept;
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // True when libcurl took the part.
    bool set(CURLUPart which, const char* value, unsigned int flags);
    // The part as libcurl writes it, or empty text when the URL lacks it.
    std::string part(CURLUPart which) const;

  private:
    const CurlLibrary* curl_;
    CURLU* handle_;
};

}  // namespace lorevane::net
