#include "download/archive_check.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include "net/shared_library.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// libarchive's reading functions, from the library opened on the first check.
struct ArchiveLibrary {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_support_format_zip) support_zip;
    decltype(&archive_read_support_format_rar) support_rar;
    decltype(&archive_read_support_format_rar5) support_rar5;
    decltype(&archive_read_support_format_7zip) support_7zip;
    decltype(&archive_read_open_filename) open_filename;
    decltype(&archive_format) format;
    decltype(&archive_read_next_header) next_header;
    decltype(&archive_read_data_block) data_block;
    decltype(&archive_error_string) error_string;
};

struct LoadedArchiveLibrary {
    ArchiveLibrary functions{};
    std::string error;  // empty when the functions are ready
};

const LoadedArchiveLibrary& archive_library() {
    static const LoadedArchiveLibrary loaded = [] {
        LoadedArchiveLibrary made;
        net::SharedLibrary library(LOREVANE_ARCHIVE_SONAME);
        ArchiveLibrary& f = made.functions;
        if (!(library.find(f.read_new, "archive_read_new") &&
              library.find(f.read_free, "archive_read_free") &&
              library.find(f.support_zip, "archive_read_support_format_zip") &&
              library.find(f.support_rar, "archive_read_support_format_rar") &&
              library.find(f.support_rar5, "archive_read_support_format_rar5") &&
              library.find(f.support_7zip, "archive_read_support_format_7zip") &&
              library.find(f.open_filename, "archive_read_open_filename") &&
              library.find(f.format, "archive_format") &&
              library.find(f.next_header, "archive_read_next_header") &&
              library.find(f.data_block, "archive_read_data_block") &&
              library.find(f.error_string, "archive_error_string")))
            made.error = library.error();
        return made;
    }();
    return loaded;
}

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_library().functions.read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

// Large reads: the whole file passes through here once after its last byte arrived.
constexpr std::size_t read_block_bytes = 1 << 20;

constexpr std::array<std::string_view, 3> archive_extensions = {".zip", ".rar", ".7z"};

std::string reader_error(archive* reader, std::string_view fallback) {
    const char* said = archive_library().functions.error_string(reader);
    return said != nullptr && said[0] != '\0' ? said : std::string(fallback);
}

}  // namespace

ArchiveCheck check_archive(const std::string& gbk_path, std::optional<std::int64_t> full_size) {
    const std::string path = text::to_utf8(gbk_path);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {false, std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {false, "it is not a regular file"};
    if (full_size && status.st_size != *full_size) {
        return {false, "it holds " + std::to_string(status.st_size) + " bytes, the server's file " +
                           std::to_string(*full_size)};
    }

    const LoadedArchiveLibrary& library = archive_library();
    if (!library.error.empty()) return {false, library.error};
    const ArchiveLibrary& a = library.functions;
    ArchiveReader reader(a.read_new());
    if (!reader) return {false, "the archive reader cannot start"};
    a.support_zip(reader.get());
    a.support_rar(reader.get());
    a.support_rar5(reader.get());
    a.support_7zip(reader.get());
    // No format took the file: it is no archive the library reads.
    const auto unrecognised = [&] {
        if (named_as_archive(gbk_path)) {
            return ArchiveCheck{false, "it is not an archive: " +
                                           reader_error(reader.get(), "no archive format fits it")};
        }
        // Without a format to check, the size told by the server is all there is.
        return ArchiveCheck{true, {}};
    };
    if (a.open_filename(reader.get(), path.c_str(), read_block_bytes) != ARCHIVE_OK) {
        if (a.format(reader.get()) == 0) return unrecognised();
        return {false, reader_error(reader.get(), "it cannot be opened")};
    }

    archive_entry* entry = nullptr;
    for (int entries = 0;; ++entries) {
        const int header = a.next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF) {
            if (entries == 0 && a.format(reader.get()) == 0) return unrecognised();
            break;
        }
        // A warning here is about the entry's name or attributes (a name the locale cannot
        // show); its data is checked below.
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN) {
            if (entries == 0 && a.format(reader.get()) == 0) return unrecognised();
            return {false, reader_error(reader.get(), "an entry's header cannot be read")};
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        while ((data = a.data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        }
        // A checksum that does not match comes back as a warning: the data is not the entry's.
        if (data != ARCHIVE_EOF) {
            return {false, reader_error(reader.get(), "an entry's data cannot be read")};
        }
    }
    return {true, {}};
}

bool named_as_archive(const std::string& gbk_path) {
    const std::string extension =
        std::filesystem::path(text::to_utf8(gbk_path)).extension().string();
    for (const std::string_view known : archive_extensions) {
        if (text::equals_ignoring_case(extension, known)) return true;
    }
    return false;
}

std::optional<bool> starts_like_markup(std::string_view bytes) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.size() < byte_order_mark.size() && byte_order_mark.starts_with(bytes))
        return std::nullopt;
    if (bytes.starts_with(byte_order_mark)) bytes.remove_prefix(byte_order_mark.size());
    const std::size_t start = bytes.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos || (bytes[start] == '<' && start + 1 == bytes.size()))
        return std::nullopt;
    if (bytes[start] != '<') return false;
    const char next = bytes[start + 1];
    return next == '!' || next == '?' || (next >= 'a' && next <= 'z') ||
           (next >= 'A' && next <= 'Z');
}

std::string rename_beside(const std::string& gbk_path, std::string_view gbk_tag,
                          std::string& error) {
    const std::filesystem::path path(text::to_utf8(gbk_path));
    const std::string stem = (path.parent_path() / path.stem()).string() + text::to_utf8(gbk_tag);
    const std::string extension = path.extension().string();
    std::string aside = stem + extension;
    // Never over a file of that name, even one that appears meanwhile.
    for (int n = 2;
         ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0; ++n) {
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return {};
        }
        aside = stem + "-" + std::to_string(n) + extension;
    }
    return text::to_gbk(aside);
}

std::string move_aside_damaged(const std::string& gbk_path, std::int64_t unix_seconds,
                               std::string& error) {
    const auto time = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    char stamp[32] = "0";
    if (::localtime_r(&time, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return rename_beside(gbk_path, std::string(".damaged-") + stamp, error);
}

}  // namespace lorevane::download
