/*
 * Loads libcurl at run time by its soname and looks up each function the program calls. It then
 * runs global setup once and keeps the outcome for the life of the process. `curl_library` hands
 * out the function table only when loading succeeded; otherwise `curl_library_error` says why it
 * failed.
 */
#include "net/curl_library.h"

#include "net/shared_library.h"

namespace lorevane::net {
namespace {

// The soname of the libcurl the program was built against; the build names it.
constexpr const char* curl_soname = LOREVANE_CURL_SONAME;

struct Loaded {
    CurlLibrary functions{};
    std::string error;  // empty when the functions are ready
};

Loaded load() {
    Loaded loaded;
    SharedLibrary library(curl_soname);
    CurlLibrary& f = loaded.functions;
    decltype(&curl_global_init) global_init = nullptr;
    // The chain stops at the first name that is missing, which leaves the later pointers null.
    // `global_init` is kept out of the table because it is called only here.
    const bool found =
        library.find(global_init, "curl_global_init") &&
        library.find(f.easy_init, "curl_easy_init") &&
        library.find(f.easy_cleanup, "curl_easy_cleanup") &&
        library.find(f.easy_setopt, "curl_easy_setopt") &&
        library.find(f.easy_getinfo, "curl_easy_getinfo") &&
        library.find(f.easy_strerror, "curl_easy_strerror") && library.find(f.free, "curl_free") &&
        library.find(f.slist_append, "curl_slist_append") &&
        library.find(f.slist_free_all, "curl_slist_free_all") &&
        library.find(f.multi_init, "curl_multi_init") &&
        library.find(f.multi_cleanup, "curl_multi_cleanup") &&
        library.find(f.multi_add_handle, "curl_multi_add_handle") &&
        library.find(f.multi_remove_handle, "curl_multi_remove_handle") &&
        library.find(f.multi_perform, "curl_multi_perform") &&
        library.find(f.multi_poll, "curl_multi_poll") &&
        library.find(f.multi_info_read, "curl_multi_info_read") &&
        library.find(f.url, "curl_url") && library.find(f.url_cleanup, "curl_url_cleanup") &&
        library.find(f.url_get, "curl_url_get") && library.find(f.url_set, "curl_url_set");
    if (!found) {
        loaded.error = library.error();
    } else if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = std::string("cannot set up ") + curl_soname;
    }
    return loaded;
}

const Loaded& loaded_library() {
    // Made once, by the first thread that asks; the others wait for it.
    static const Loaded loaded = load();
    return loaded;
}

}  // namespace

const CurlLibrary* curl_library() {
    const Loaded& loaded = loaded_library();
    // Empty error text is the single sign that the table is ready.
    return loaded.error.empty() ? &loaded.functions : nullptr;
}

const std::string& curl_library_error() {
    return loaded_library().error;
}

}  // namespace lorevane::net
