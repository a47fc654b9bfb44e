/*
 * Reads a downloaded book file into the raw text entries and cover picture that a Source carries,
 * or into a short SourceStart sample of its first text. read_source and read_source_start check
 * the path, then choose by file name alone: names ending .zip, .rar or .7z go to the archive
 * readers, and every other name is read as plain text. Both archive readers open through
 * open_archive and the function table from download::archive_library(). Any failure becomes a
 * Source or SourceStart with no text, a SourceProblem and a reason, built by refused and
 * start_refused. SourceLimits bounds the total text, the bytes unpacked per archive byte and the
 * cover size; natural_less orders the texts and picture_type checks each picture.
 */
#include "books/book_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "books/large_buffer.h"
#include "books/text_encoding.h"
#include "download/archive_library.h"
#include "text/gbk_text.h"
#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

// One MiB: the step by which read_plain grows its buffer, and the block size handed to the archive
// reader.
constexpr std::size_t read_block_bytes = 1 << 20;

// Deleter for a unique_ptr that owns a heap-held descriptor: it closes the descriptor, then frees
// the int, so every early return in the readers closes the file.
struct DescriptorCloser {
    void operator()(const int* descriptor) const {
        ::close(*descriptor);
        delete descriptor;
    }
};

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a name shorter than the
    // suffix, for example "a.7" against ".txt".
    return name.size() >= suffix.size() &&
           text::equals_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

bool is_text_name(std::string_view name) {
    return ends_with_ignoring_case(name, ".txt");
}

bool is_picture_name(std::string_view name) {
    return ends_with_ignoring_case(name, ".jpg") || ends_with_ignoring_case(name, ".jpeg") ||
           ends_with_ignoring_case(name, ".png");
}

// Only the name picks the route: a zip archive named ".txt" is read as plain text, and its
// contents are never sniffed.
bool named_as_archive(std::string_view name) {
    return ends_with_ignoring_case(name, ".zip") || ends_with_ignoring_case(name, ".rar") ||
           ends_with_ignoring_case(name, ".7z");
}

// libarchive does not say whether a zip entry's UTF-8 flag was set, so a name that is
// well-formed UTF-8 is taken as such, and any other as GB18030 (a Windows tool's GBK): GBK names
// of Chinese text are almost never well-formed UTF-8.
std::string entry_name(const download::ArchiveLibrary& library, archive_entry* entry) {
    const char* stored = library.entry_pathname(entry);
    // A null name becomes empty, which is valid UTF-8 and matches no suffix, so such an entry is
    // skipped as neither text nor picture.
    const std::string_view name = stored != nullptr ? stored : "";
    if (text::is_valid_utf8(name)) return std::string(name);
    return decode_text(name, Encoding::gb18030).text;
}

Source refused(SourceProblem problem, std::string why) {
    Source source;
    source.problem = problem;
    source.why = std::move(why);
    return source;
}

// Floors to whole MiB: the default 512 << 20 shows as "512 MiB", while 1.5 MiB would show as "1
// MiB".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

Source read_plain(const std::string& path, const struct stat& status, const SourceLimits& limits) {
    // The size from stat only screens the file early; the loop below reads until end of file, so a
    // file that grows or shrinks meanwhile is still bounded and fully read.
    if (static_cast<std::uint64_t>(status.st_size) > limits.text_bytes) {
        return refused(SourceProblem::too_large,
                       "the text is larger than " + megabytes(limits.text_bytes));
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return refused(SourceProblem::unreadable, std::strerror(errno));
    const std::unique_ptr<const int, DescriptorCloser> closer(new int(descriptor));
    SourceFile file{std::filesystem::path(path).filename().string(), {}};
    // Room for the last read, which finds the end, too.
    reserve_large(file.bytes, static_cast<std::size_t>(status.st_size) + read_block_bytes);
    file.bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer gets one more block, so the next read can see either end of file or
        // growth.
        if (filled == file.bytes.size()) file.bytes.resize(filled + read_block_bytes);
        const ssize_t got =
            ::read(descriptor, file.bytes.data() + filled, file.bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refused(SourceProblem::unreadable, std::strerror(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        // The file grew while it was read.
        if (filled > limits.text_bytes) {
            return refused(SourceProblem::too_large,
                           "the text is larger than " + megabytes(limits.text_bytes));
        }
    }
    // Drops the unused tail, so bytes holds exactly what was read.
    file.bytes.resize(filled);
    Source source;
    source.texts.push_back(std::move(file));
    return source;
}

std::string archive_words(archive* reader, std::string_view fallback) {
    const char* said = download::archive_library().functions.error_string(reader);
    return said != nullptr && said[0] != '\0' ? said : std::string(fallback);
}

// A reader of the formats books come in, open on `path`; none, with the reason in `refusal`,
// when it does not open. The caller holds a download::Utf8Locale while it reads: libarchive
// converts entry names to the locale's charset, and in the C locale gives no name at all for a
// zip entry flagged UTF-8 that is not ASCII.
download::ArchiveReader open_archive(const std::string& path, Source& refusal) {
    // An archive library that failed to load is reported as unreadable, with the loader's own
    // message.
    const download::LoadedArchiveLibrary& loaded = download::archive_library();
    if (!loaded.error.empty()) {
        refusal = refused(SourceProblem::unreadable, loaded.error);
        return {};
    }
    const download::ArchiveLibrary& library = loaded.functions;
    download::ArchiveReader reader(library.read_new());
    if (!reader) {
        refusal = refused(SourceProblem::unreadable, "the archive reader cannot start");
        return {};
    }
    archive* a = reader.get();
    // Only these formats are enabled, so any other archive type behind an archive name fails at
    // open_filename.
    library.support_zip(a);
    library.support_rar(a);
    library.support_rar5(a);
    library.support_7zip(a);
    if (library.open_filename(a, path.c_str(), read_block_bytes) != ARCHIVE_OK) {
        // A format of 0 means no enabled format recognised the file, which gets the "not an
        // archive" wording; otherwise the archive is reported damaged.
        refusal = library.format(a) == 0
                      ? refused(SourceProblem::damaged,
                                "it is not an archive: " + archive_words(a, "no format fits it"))
                      : refused(SourceProblem::damaged, archive_words(a, "it cannot be opened"));
        return {};
    }
    return reader;
}

Source read_archive(const std::string& path, const struct stat& status,
                    const SourceLimits& limits) {
    // Declared before the reader, so the UTF-8 locale is in force for every header read below.
    const download::Utf8Locale names;
    Source refusal;
    const download::ArchiveReader reader = open_archive(path, refusal);
    if (!reader) return refusal;
    const download::ArchiveLibrary& library = download::archive_library().functions;
    archive* a = reader.get();
    // Example: a 2 MiB archive with ratio 1000 may unpack to about 2000 MiB over all entries,
    // pictures and skipped files included; an empty file still gets a cap of 1000 bytes.
    const std::uint64_t unpacked_cap =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), 1) * limits.ratio;
    std::uint64_t unpacked = 0;
    std::uint64_t text_bytes = 0;
    Source source;
    // Holds the first picture whose name lacks "cover", used only when no such name turns up.
    std::optional<SourceFile> later_picture;
    archive_entry* entry = nullptr;
    for (int entries = 0;; ++entries) {
        const int header = library.next_header(a, &entry);
        if (header == ARCHIVE_EOF) {
            if (entries == 0 && library.format(a) == 0)
                return refused(SourceProblem::damaged, "it is not an archive");
            break;
        }
        // A warning is about the name or the attributes (a name the locale cannot show).
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN) {
            if (entries == 0 && library.format(a) == 0)
                return refused(SourceProblem::damaged,
                               "it is not an archive: " + archive_words(a, "no format fits it"));
            return refused(SourceProblem::damaged, archive_words(a, "an entry cannot be read"));
        }
        // Only regular files are named and kept; directories and links are still read through
        // below.
        const bool regular = library.entry_filetype(entry) == AE_IFREG;
        std::string name = regular ? entry_name(library, entry) : std::string();
        const bool text = regular && is_text_name(name);
        // Once a cover is found, no later picture is collected.
        bool picture = regular && !text && is_picture_name(name) && !source.cover;
        // Refuses on the declared size before any data is read. The subtraction cannot wrap,
        // because text_bytes is never left above the limit. Example: 500 MiB already read of a 512
        // MiB limit, and an entry declaring 20 MiB is refused here.
        if (text && library.entry_size_is_set(entry) != 0 &&
            static_cast<std::uint64_t>(library.entry_size(entry)) >
                limits.text_bytes - text_bytes) {
            return refused(SourceProblem::too_large,
                           "the text inside is larger than " + megabytes(limits.text_bytes));
        }

        std::string bytes;
        // Room for the whole text at once, where the header gives its size: no copy as it grows.
        if (text && library.entry_size_is_set(entry) != 0)
            reserve_large(
                bytes, static_cast<std::size_t>(std::min<std::uint64_t>(
                           static_cast<std::uint64_t>(library.entry_size(entry)), unpacked_cap)));
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        // Every entry's data is read to its end, even data that is not kept, so the unpacked count
        // covers all entries and libarchive reaches each checksum.
        while ((data = library.data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
            unpacked += size;
            if (unpacked > unpacked_cap) {
                return refused(SourceProblem::too_large, "the archive unpacks to more than " +
                                                             std::to_string(limits.ratio) +
                                                             " times its size");
            }
            if (text) {
                text_bytes += size;
                if (text_bytes > limits.text_bytes) {
                    return refused(SourceProblem::too_large, "the text inside is larger than " +
                                                                 megabytes(limits.text_bytes));
                }
            }
            // A picture over cover_bytes is dropped but still read through, so its bytes still
            // count toward the unpacked cap.
            if (picture && bytes.size() + size > limits.cover_bytes) {
                picture = false;
                bytes = std::string();
            }
            if (!text && !picture) continue;
            // Sparse entries leave holes; the offset says where a block goes.
            const auto at = static_cast<std::size_t>(offset);
            if (at > bytes.size()) bytes.resize(at, '\0');
            // Example: with 10 bytes held, an 8-byte block at offset 4 overwrites 6 bytes and
            // appends 2, leaving 12.
            bytes.replace(at, std::min(size, bytes.size() - at), static_cast<const char*>(block),
                          size);
        }
        // A checksum that does not match is a warning: the data is not the entry's.
        if (data != ARCHIVE_EOF)
            return refused(SourceProblem::damaged,
                           archive_words(a, "an entry's data cannot be read"));
        if (text) {
            source.texts.push_back({std::move(name), std::move(bytes)});
        } else if (picture && !picture_type(bytes).empty()) {
            const std::string base = std::filesystem::path(name).filename().string();
            SourceFile found{std::move(name), std::move(bytes)};
            // The test looks at the last path component only, so a folder named "cover" does not
            // count.
            if (text::contains(base, "cover", true) && !source.cover)
                source.cover = std::move(found);
            else if (!later_picture)
                later_picture = std::move(found);
        }
    }
    // A picture with "cover" in its name wins; otherwise the first picture that passed is used.
    if (!source.cover) source.cover = std::move(later_picture);
    if (source.texts.empty())
        return refused(SourceProblem::unreadable, "the archive holds no .txt file");
    // Stable, so names natural_less counts as equal, such as "a01" and "a1", keep the archive's
    // order.
    std::ranges::stable_sort(source.texts, [](const SourceFile& x, const SourceFile& y) {
        return natural_less(x.name, y.name);
    });
    return source;
}

SourceStart start_refused(Source refusal) {
    SourceStart start;
    start.problem = refusal.problem;
    start.why = std::move(refusal.why);
    return start;
}

// Reads at most `bytes` bytes. `whole` is set only when end of file is seen inside that range, so
// a file exactly `bytes` long, or a `bytes` of 0, gives whole false.
SourceStart read_plain_start(const std::string& path, std::size_t bytes) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return start_refused(refused(SourceProblem::unreadable, std::strerror(errno)));
    const std::unique_ptr<const int, DescriptorCloser> closer(new int(descriptor));
    SourceStart start;
    start.text.name = std::filesystem::path(path).filename().string();
    start.text.bytes.resize(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        const ssize_t got = ::read(descriptor, start.text.bytes.data() + filled, bytes - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return start_refused(refused(SourceProblem::unreadable, std::strerror(errno)));
        if (got == 0) {
            start.whole = true;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    start.text.bytes.resize(filled);
    return start;
}

SourceStart read_archive_start(const std::string& path, std::size_t bytes) {
    const download::Utf8Locale names;
    Source refusal;
    const download::ArchiveReader reader = open_archive(path, refusal);
    if (!reader) return start_refused(std::move(refusal));
    const download::ArchiveLibrary& library = download::archive_library().functions;
    archive* a = reader.get();
    archive_entry* entry = nullptr;
    // Stops at the first regular .txt entry in archive order, and nothing after it is read.
    for (int entries = 0;; ++entries) {
        // The data of the entries passed over is skipped, not kept.
        const int header = library.next_header(a, &entry);
        if (header == ARCHIVE_EOF) {
            // With no .txt entry the result is unreadable, except when not even the first header
            // matched a format.
            if (entries == 0 && library.format(a) == 0)
                return start_refused(refused(SourceProblem::damaged, "it is not an archive"));
            return start_refused(
                refused(SourceProblem::unreadable, "the archive holds no .txt file"));
        }
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN)
            return start_refused(
                refused(SourceProblem::damaged, archive_words(a, "an entry cannot be read")));
        if (library.entry_filetype(entry) != AE_IFREG) continue;
        std::string name = entry_name(library, entry);
        if (!is_text_name(name)) continue;

        SourceStart start;
        start.text.name = std::move(name);
        std::string& kept = start.text.bytes;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        while ((data = library.data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
            const auto at = static_cast<std::size_t>(offset);
            // A block that starts at or past the limit ends the sample, with whole left false.
            if (at >= bytes) return start;
            // Sparse entries leave holes; the offset says where a block goes.
            if (at > kept.size()) kept.resize(at, '\0');
            const std::size_t taken = std::min(size, bytes - at);
            kept.replace(at, std::min(taken, kept.size() - at), static_cast<const char*>(block),
                         taken);
            if (at + size >= bytes) return start;
        }
        if (data != ARCHIVE_EOF)
            return start_refused(refused(SourceProblem::damaged,
                                         archive_words(a, "an entry's data cannot be read")));
        // The entry ended within the limit, so the sample holds all of it.
        start.whole = true;
        return start;
    }
}

}  // namespace

// Runs before any reading, so a missing, non-regular or unreadable path is refused with no archive
// work.
Source read_source(const std::string& path, const SourceLimits& limits) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return refused(SourceProblem::unreadable, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return refused(SourceProblem::unreadable, "it is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        return refused(SourceProblem::unreadable, std::strerror(errno));
    const std::string name = std::filesystem::path(path).filename().string();
    if (!named_as_archive(name)) return read_plain(path, status, limits);
    return read_archive(path, status, limits);
}

// Unlike read_source, this has no access test; a permission problem shows up as the open failure
// in the reader it chooses.
SourceStart read_source_start(const std::string& path, std::size_t bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return start_refused(refused(SourceProblem::unreadable, std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return start_refused(refused(SourceProblem::unreadable, "it is not a regular file"));
    const std::string name = std::filesystem::path(path).filename().string();
    if (!named_as_archive(name)) return read_plain_start(path, bytes);
    return read_archive_start(path, bytes);
}

std::string_view picture_type(std::string_view bytes) {
    // A picture cut short (a download that broke off, a server that stopped) keeps its first
    // bytes, so its end counts too: a PNG ends with its IEND chunk, a JPEG with its end-of-image
    // marker, after which some writers leave zero bytes.
    if (bytes.starts_with("\x89PNG\r\n\x1A\n") &&
        bytes.ends_with(std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12)))
        return "image/png";
    if (bytes.starts_with("\xFF\xD8\xFF")) {
        // Trailing zeros are skipped first. The `last >= 4` test puts the closing pair at index 3
        // or later, after the three opening bytes.
        const std::size_t last = bytes.find_last_not_of('\0');
        if (last != std::string_view::npos && last >= 4 && bytes.substr(last - 1, 2) == "\xFF\xD9")
            return "image/jpeg";
    }
    return {};
}

// Example: "第2卷" and "第10卷" share their leading bytes, then the digit runs "2" and "10" differ in
// length, so the first comes first.
bool natural_less(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t i_end = i;
            std::size_t j_end = j;
            while (i_end < a.size() && digit(a[i_end])) ++i_end;
            while (j_end < b.size() && digit(b[j_end])) ++j_end;
            // Leading zeros do not count; then the longer run is the larger number.
            std::string_view x = a.substr(i, i_end - i);
            std::string_view y = b.substr(j, j_end - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = i_end;
            j = j_end;
            continue;
        }
        const char x = text::ascii_lower(a[i]);
        const char y = text::ascii_lower(b[j]);
        // Other bytes compare lowercased and unsigned, so UTF-8 text orders by raw byte value.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    // When one side runs out, the shorter remainder comes first: "a" before "ab". Equal
    // remainders, including both empty, give false.
    return a.size() - i < b.size() - j;
}

}  // namespace lorevane::books
