/*
 * Loads libzip's functions once per process, on the first call, and returns that same result to
 * every caller after.
 */
#include "books/zip_library.h"

#include "net/shared_library.h"

namespace lorevane::books {

const LoadedZipLibrary& zip_library() {
    static const LoadedZipLibrary loaded = [] {
        LoadedZipLibrary made;
        net::SharedLibrary library(LOREVANE_ZIP_SONAME);
        ZipLibrary& f = made.functions;
        // The && chain stops at the first name not found, so that function and every one after it
        // stay null. A non-empty error is what tells callers the set is unusable.
        if (!(library.find(f.open, "zip_open") && library.find(f.close, "zip_close") &&
              library.find(f.discard, "zip_discard") &&
              library.find(f.get_error, "zip_get_error") &&
              library.find(f.error_init, "zip_error_init") &&
              library.find(f.error_init_with_code, "zip_error_init_with_code") &&
              library.find(f.error_fini, "zip_error_fini") &&
              library.find(f.error_set, "zip_error_set") &&
              library.find(f.error_strerror, "zip_error_strerror") &&
              library.find(f.error_to_data, "zip_error_to_data") &&
              library.find(f.source_buffer, "zip_source_buffer") &&
              library.find(f.source_function, "zip_source_function") &&
              library.find(f.source_free, "zip_source_free") &&
              library.find(f.source_make_command_bitmap, "zip_source_make_command_bitmap") &&
              library.find(f.stat_init, "zip_stat_init") &&
              library.find(f.file_add, "zip_file_add") &&
              library.find(f.set_file_compression, "zip_set_file_compression") &&
              library.find(f.file_set_mtime, "zip_file_set_mtime")))
            made.error = library.error();
        // A failed load is kept too, and later calls do not retry it.
        return made;
    }();
    return loaded;
}

}  // namespace lorevane::books
