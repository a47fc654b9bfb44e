#include "download/archive_check.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "download/archive_library.h"
#include "download/zip_directory.h"
#include "net/file_descriptor.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// Large reads: the whole file passes through here once after its last byte arrived.
constexpr std::size_t read_block_bytes = 1 << 20;

constexpr std::array<std::string_view, 3> archive_extensions = {".zip", ".rar", ".7z"};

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
    // Not blocking, should another kind of file have taken the name since.
    const net::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file) return {false, std::strerror(errno)};
    if (::fstat(file.get(), &status) != 0) return {false, std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {false, "it is not a regular file"};
    const auto file_size = static_cast<std::uint64_t>(status.st_size);

    const LoadedArchiveLibrary& library = archive_library();
    if (!library.error.empty()) return {false, library.error};
    const ArchiveLibrary& a = library.functions;
    const Utf8Locale locale;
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
    // A small file needs no large block.
    const auto block_bytes =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(file_size, 4096, read_block_bytes));
    if (a.open_fd(reader.get(), file.get(), block_bytes) != ARCHIVE_OK) {
        if (a.format(reader.get()) == 0) return unrecognised();
        return {false, reader_error(reader.get(), "it cannot be opened")};
    }

    // A zip's directory, read once the library has taken the file for a zip, and the entries
    // the library then reads, which must be the directory's in the order of their local headers.
    std::optional<ZipDirectory> directory;
    std::vector<ForwardEntry> seen;
    bool encrypted = false;
    archive_entry* entry = nullptr;
    for (std::size_t index = 0;; ++index) {
        const int header = a.next_header(reader.get(), &entry);
        const bool failed = header != ARCHIVE_OK && header != ARCHIVE_WARN && header != ARCHIVE_EOF;
        if (index == 0) {
            const int format = a.format(reader.get());
            if (format == 0 && header != ARCHIVE_OK && header != ARCHIVE_WARN)
                return unrecognised();
            if ((format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
                directory = read_zip_directory(file_size, read_from(file.get()));
                if (!directory->problem.empty()) return {false, directory->problem};
            }
            // Headers encrypted as a whole (7z, rar): the library checked what comes before
            // them and can read nothing past them without the password.
            if (failed && !directory && a.has_encrypted_entries(reader.get()) == 1)
                return {true, {}, true};
        }
        if (header == ARCHIVE_EOF) break;
        const char* pathname =
            header == ARCHIVE_OK || header == ARCHIVE_WARN ? a.entry_pathname(entry) : nullptr;
        const std::string name = pathname != nullptr ? pathname : "";
        // Whom a problem is about: the directory's entry, else the name the library read.
        std::string at;
        if (directory && index < directory->entries.size()) {
            const ZipEntry& listed = directory->entries[index];
            at = entry_name_for_message(listed.name, listed.utf8_name) + ": ";
        } else if (pathname != nullptr) {
            at = entry_name_for_message(name, true) + ": ";
        }
        if (failed) return {false, at + reader_error(reader.get(), "its header cannot be read")};
        // Of the library's warnings, one about a name it cannot show is harmless; one about a
        // local header that disagrees with the directory is damage.
        if (header == ARCHIVE_WARN) {
            const std::string said = reader_error(reader.get(), "");
            if (said.find("Inconsistent") != std::string::npos) return {false, at + said};
        }
        ForwardEntry met;
        met.name = name;
        if (a.entry_is_data_encrypted(entry) != 0) {
            // Its data cannot be read without the password; the next header skips it.
            encrypted = true;
            met.encrypted = true;
            if (directory) seen.push_back(std::move(met));
            continue;
        }
        if (directory && a.entry_filetype(entry) == AE_IFLNK) {
            // The library takes a link's target in place of its data and checks no CRC-32.
            return {false, at + "a symbolic link, whose stored target the archive reader does "
                                "not check"};
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        if (directory) met.crc32 = 0;
        while ((data = a.data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (!directory) continue;
            met.uncompressed_size += size;
            met.crc32 = zip_crc32(*met.crc32, {static_cast<const char*>(block), size});
        }
        // A checksum that does not match comes back as a warning: the data is not the entry's.
        if (data != ARCHIVE_EOF)
            return {false, at + reader_error(reader.get(), "its data cannot be read")};
        if (directory) seen.push_back(std::move(met));
    }
    if (directory) {
        std::string problem = forward_read_problem(seen, *directory);
        if (!problem.empty()) return {false, std::move(problem)};
    }
    return {true, {}, encrypted};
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
