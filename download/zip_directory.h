#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A zip's central directory read from the file's own bytes, and the comparison of what a
// forward read of the entries met with it. The bytes are outside input: every length and offset
// is checked against the file before it is used. Problems are UTF-8 and name the entry.
namespace lorevane::download {

// One entry of the central directory, as stored (zip64 sizes and offset resolved).
struct ZipEntry {
    std::string name;  // the name's bytes
    bool utf8_name = false;
    bool encrypted = false;
    std::uint16_t method = 0;  // of compression: 0 stored, 8 deflated, ...
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    // Its attributes as the system that made it wrote them; on Unix the file's mode in the
    // upper half.
    std::uint32_t external_attributes = 0;
    // The CRC-32 that its local header, or the data descriptor after its data, gives is the
    // directory's: a reader that checks the data against that one checks it against this one.
    bool crc32_in_local_data = false;
};

struct ZipDirectory {
    // In the order of their local headers in the file: the order a forward read meets them.
    std::vector<ZipEntry> entries;
    // Why there is no directory to trust; empty when it was read.
    std::string problem;
};

// Up to `length` bytes of the file from `offset` on, fewer where the file ends; none when the
// file cannot be read.
using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t length)>;

// Reads the directory of the zip of `file_size` bytes: the end record (the last one, ending the
// file with its comment), zip64's locator and end record when a locator precedes it, and the
// directory, which must end where the end record (or zip64's) begins and hold exactly the
// entries and bytes that record counts. An archive of no entries is nothing but its end record.
// A name marked as UTF-8 must be UTF-8. Each entry's local header must be where the directory
// points, with the same name, encryption and compression method, and the same CRC-32 and sizes
// where it carries them (none with a data descriptor); each entry's data must end before the
// next local header and the directory.
ZipDirectory read_zip_directory(std::uint64_t file_size, const ReadAt& read_at);
ZipDirectory read_zip_directory(std::string_view file);

// What a read of the entries from the front of the file met, entry by entry.
struct ForwardEntry {
    std::string name;        // as the reader spelt it (UTF-8, or the stored bytes)
    bool encrypted = false;  // its data was not read, so the values below mean nothing
    // Bytes of stored data the reader went through, when it counted them.
    std::optional<std::uint64_t> compressed_size;
    std::uint64_t uncompressed_size = 0;  // what its data came to
    // Of that data, when the reader computed it. A reader that checked the data against the
    // CRC-32 of the entry's local header or data descriptor leaves it out; then that CRC-32 must
    // be the directory's (ZipEntry::crc32_in_local_data).
    std::optional<std::uint32_t> crc32;
};

// Why the entries met by a forward read disagree with the directory, naming the entry; empty
// when they agree. The directory is taken in the order of its local headers. A reader may spell a
// name with "/" for "\" and a folder with a trailing "/"; the stored names themselves are compared
// with the local headers' by read_zip_directory.
std::string forward_read_problem(const std::vector<ForwardEntry>& seen,
                                 const ZipDirectory& directory);

// The entry's name for a message: UTF-8, control characters and what cannot be shown as "?", a
// long name cut short.
std::string entry_name_for_message(std::string_view name, bool utf8_name);

// CRC-32 as zip uses it, carried on from `crc` (0 for the first bytes) over `bytes`.
std::uint32_t zip_crc32(std::uint32_t crc, std::string_view bytes);

}  // namespace lorevane::download
