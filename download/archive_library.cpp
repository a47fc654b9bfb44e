/*
 * Resolves libarchive's reading functions by name once per process and keeps them, with any load
 * error, in a static that every reader shares. Callers check `error` before calling through
 * `functions`. Utf8Locale switches the calling thread to a C.UTF-8 locale for its lifetime and
 * restores the earlier one. `reader_error` turns the library's message into text, and `read_from`
 * gives read_zip_directory positioned reads of an open descriptor.
 */
#include "download/archive_library.h"

#include <unistd.h>

#include <cerrno>

#include "net/shared_library.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

locale_t utf8_locale() {
    // Made once. If newlocale fails this stays the null locale_t, and Utf8Locale then leaves the
    // thread's locale alone.
    static const locale_t made = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    return made;
}

}  // namespace

const LoadedArchiveLibrary& archive_library() {
    static const LoadedArchiveLibrary loaded = [] {
        LoadedArchiveLibrary made;
        net::SharedLibrary library(LOREVANE_ARCHIVE_SONAME);
        ArchiveLibrary& f = made.functions;
        // The && chain stops at the first missing symbol. The later pointers stay null from
        // `functions{}`, so any nonempty `error` means no pointer may be called.
        if (!(library.find(f.read_new, "archive_read_new") &&
              library.find(f.read_free, "archive_read_free") &&
              library.find(f.support_zip, "archive_read_support_format_zip") &&
              library.find(f.support_zip_streamable,
                           "archive_read_support_format_zip_streamable") &&
              library.find(f.support_rar, "archive_read_support_format_rar") &&
              library.find(f.support_rar5, "archive_read_support_format_rar5") &&
              library.find(f.support_7zip, "archive_read_support_format_7zip") &&
              library.find(f.open_fd, "archive_read_open_fd") &&
              library.find(f.open, "archive_read_open") &&
              library.find(f.open_filename, "archive_read_open_filename") &&
              library.find(f.format, "archive_format") &&
              library.find(f.next_header, "archive_read_next_header") &&
              library.find(f.data_block, "archive_read_data_block") &&
              library.find(f.has_encrypted_entries, "archive_read_has_encrypted_entries") &&
              library.find(f.error_string, "archive_error_string") &&
              library.find(f.entry_pathname, "archive_entry_pathname") &&
              library.find(f.entry_filetype, "archive_entry_filetype") &&
              library.find(f.entry_size, "archive_entry_size") &&
              library.find(f.entry_size_is_set, "archive_entry_size_is_set") &&
              library.find(f.entry_is_data_encrypted, "archive_entry_is_data_encrypted")))
            made.error = library.error();
        return made;
    }();
    return loaded;
}

Utf8Locale::Utf8Locale()
    : previous_(utf8_locale() != locale_t{} ? ::uselocale(utf8_locale()) : locale_t{}) {}

Utf8Locale::~Utf8Locale() {
    if (previous_ != locale_t{}) ::uselocale(previous_);
}

std::string reader_error(archive* reader, std::string_view fallback) {
    const char* said = archive_library().functions.error_string(reader);
    // A null or empty message gives `fallback`, so a fallback of "" yields "" when the library
    // said nothing.
    return said != nullptr && said[0] != '\0' ? text::to_utf8(text::to_gbk(said))
                                              : std::string(fallback);
}

ReadAt read_from(int descriptor) {
    // The descriptor is captured by value and must stay open for as long as the returned ReadAt is
    // used.
    return [descriptor](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
        std::string bytes(length, '\0');
        std::size_t got = 0;
        while (got < length) {
            const ssize_t read = ::pread(descriptor, bytes.data() + got, length - got,
                                         static_cast<off_t>(offset + got));
            if (read < 0 && errno == EINTR) continue;
            if (read < 0) return std::nullopt;
            // End of file ends the loop early, so the result can be shorter. For example, 22 bytes
            // asked at offset 90 of a 100-byte file give 10 bytes.
            if (read == 0) break;
            got += static_cast<std::size_t>(read);
        }
        bytes.resize(got);
        return bytes;
    };
}

}  // namespace lorevane::download
