#pragma once

#include <uchardet.h>

// The charset detector's functions, from the library opened the first time a text's encoding is
// left to it (most texts are told apart without it).
namespace lorevane::books {

struct UchardetLibrary {
    decltype(&uchardet_new) create;
    decltype(&uchardet_delete) destroy;
    decltype(&uchardet_handle_data) handle_data;
    decltype(&uchardet_data_end) data_end;
    decltype(&uchardet_get_charset) get_charset;
};

// Null when the library cannot be loaded, and then the detector has no opinion.
const UchardetLibrary* uchardet_library();

}  // namespace lorevane::books
