#pragma once

#include <curl/curl.h>

#include <string>

// libcurl's functions as the request engine uses them, from the library opened on the first
// request of the process, with libcurl's global state set up once.
namespace lorevane::net {

struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_free) free;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
};

// The library, ready for requests; none when it cannot be loaded or set up, and then each
// request fails as one whose handle could not be made. Safe to call from any thread.
const CurlLibrary* curl_library();

// Why curl_library gives none; empty when it gives the library.
const std::string& curl_library_error();

}  // namespace lorevane::net
