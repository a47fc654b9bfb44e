#pragma once

#include <zip.h>

#include <string>

// libzip's writing functions as the EPUB export uses them, from the library opened on the first
// export.
namespace lorevane::books {

struct ZipLibrary {
    decltype(&zip_open) open;
    decltype(&zip_close) close;
    decltype(&zip_discard) discard;
    decltype(&zip_get_error) get_error;
    decltype(&zip_error_init) error_init;
    decltype(&zip_error_init_with_code) error_init_with_code;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_error_set) error_set;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_error_to_data) error_to_data;
    decltype(&zip_source_buffer) source_buffer;
    decltype(&zip_source_function) source_function;
    decltype(&zip_source_free) source_free;
    decltype(&zip_source_make_command_bitmap) source_make_command_bitmap;
    decltype(&zip_stat_init) stat_init;
    decltype(&zip_file_add) file_add;
    decltype(&zip_set_file_compression) set_file_compression;
    decltype(&zip_file_set_mtime) file_set_mtime;
};

struct LoadedZipLibrary {
    ZipLibrary functions{};
    std::string error;  // empty when the functions are ready
};

const LoadedZipLibrary& zip_library();

}  // namespace lorevane::books
