#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <memory>
#include <string>
#include <string_view>

#include "download/zip_directory.h"

// What the full check, the check as the bytes arrive and the books' reader share: libarchive's
// reading functions, opened by soname on first use, and the helpers around a reader.
namespace lorevane::download {

struct ArchiveLibrary {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_support_format_zip) support_zip;
    decltype(&archive_read_support_format_zip_streamable) support_zip_streamable;
    decltype(&archive_read_support_format_rar) support_rar;
    decltype(&archive_read_support_format_rar5) support_rar5;
    decltype(&archive_read_support_format_7zip) support_7zip;
    decltype(&archive_read_open_fd) open_fd;
    decltype(&archive_read_open) open;
    decltype(&archive_read_open_filename) open_filename;
    decltype(&archive_format) format;
    decltype(&archive_read_next_header) next_header;
    decltype(&archive_read_data_block) data_block;
    decltype(&archive_read_has_encrypted_entries) has_encrypted_entries;
    decltype(&archive_error_string) error_string;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_size) entry_size;
    decltype(&archive_entry_size_is_set) entry_size_is_set;
    decltype(&archive_entry_is_data_encrypted) entry_is_data_encrypted;
};

struct LoadedArchiveLibrary {
    ArchiveLibrary functions{};
    std::string error;  // empty when the functions are ready
};

const LoadedArchiveLibrary& archive_library();

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_library().functions.read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

// The archive library gives entry names in the thread's locale, which the front end chose (the
// command line leaves it at "C", where a UTF-8 name cannot be given at all). While a check
// reads, its thread uses a UTF-8 locale, so that names come back as the archive holds them.
class Utf8Locale {
  public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

  private:
    locale_t previous_;
};

// The library's message, or `fallback` when it said nothing; made valid UTF-8.
std::string reader_error(archive* reader, std::string_view fallback);

// Reads the open file's bytes at an offset, for read_zip_directory.
ReadAt read_from(int descriptor);

}  // namespace lorevane::download
