/*
 * Loads the charset detector once per process, on the first call. Its five functions are handed
 * out only when every one was found; otherwise every call returns null.
 */
#include "books/uchardet_library.h"

#include <optional>

#include "net/shared_library.h"

namespace lorevane::books {

const UchardetLibrary* uchardet_library() {
    static const std::optional<UchardetLibrary> loaded = []() -> std::optional<UchardetLibrary> {
        net::SharedLibrary library(LOREVANE_UCHARDET_SONAME);
        UchardetLibrary f{};
        if (library.find(f.create, "uchardet_new") && library.find(f.destroy, "uchardet_delete") &&
            library.find(f.handle_data, "uchardet_handle_data") &&
            library.find(f.data_end, "uchardet_data_end") &&
            library.find(f.get_charset, "uchardet_get_charset"))
            return f;
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace lorevane::books
