/*
 * Writes ZIP archives whose members are stored uncompressed, with UTF-8 names and one fixed date
 * and time shared by every member. stored_zip writes each member's local header and content
 * straight into the archive while it builds the central directory record in a separate string. It
 * then appends that directory and the end record that points at it. zip_crc32 supplies each
 * member's checksum.
 */
#include "demo/stored_zip.h"

#include <array>

namespace lorevane::demo {
namespace {

// General-purpose flag bit 11, which marks member names as UTF-8.
constexpr std::uint16_t utf8_names_flag = 0x0800;
constexpr std::uint16_t version_needed = 20;  // 2.0: UTF-8 names
// The high byte 3 is the Unix host code and the low byte 20 is spec version 2.0, which lets the
// external attributes carry a Unix mode.
constexpr std::uint16_t made_on_unix = 3 << 8 | 20;

// Builds the standard table for the reflected CRC-32 polynomial that ZIP uses, one entry for each
// byte value.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// ZIP fields are little-endian, low byte first, so 0x0800 is written as 00 08. put32 writes the
// low half and then the high half.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::uint32_t zip_crc32(std::string_view bytes) {
    // The table is built once, on the first call, through the static local. The checksum starts at
    // all ones and is inverted at the end, as ZIP's CRC-32 requires.
    static const std::array<std::uint32_t, 256> table = crc_table();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

std::string stored_zip(const std::vector<ZipMember>& members, int year, int month, int day) {
    // DOS time with only the hour field set, 12 in bits 11 to 15, which is noon with zero minutes
    // and seconds. The date packs year minus 1980 into bits 9 to 15, the month into bits 5 to 8
    // and the day into bits 0 to 4.
    const std::uint32_t dos_time = 12U << 11;
    const auto dos_date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
    std::string zip;
    std::string directory;
    for (const ZipMember& member : members) {
        const std::uint32_t crc = zip_crc32(member.content);
        const auto size = static_cast<std::uint32_t>(member.content.size());
        const auto name_length = static_cast<std::uint32_t>(member.name.size());
        // The offset is taken before the local header is written, and the directory entry points
        // back to it.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put32(zip, 0x04034B50);
        put16(zip, version_needed);
        put16(zip, utf8_names_flag);
        // Method 0 means stored, so the compressed and uncompressed sizes written next are both
        // the content length.
        put16(zip, 0);  // stored
        put16(zip, dos_time);
        put16(zip, dos_date);
        put32(zip, crc);
        put32(zip, size);
        put32(zip, size);
        put16(zip, name_length);
        put16(zip, 0);
        zip += member.name;
        zip += member.content;

        put32(directory, 0x02014B50);
        put16(directory, made_on_unix);
        put16(directory, version_needed);
        put16(directory, utf8_names_flag);
        put16(directory, 0);
        put16(directory, dos_time);
        put16(directory, dos_date);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, name_length);
        put16(directory, 0);                                      // extra field
        put16(directory, 0);                                      // comment
        put16(directory, 0);                                      // disk
        put16(directory, member.name.ends_with(".txt") ? 1 : 0);  // a text file
        // The high 16 bits of the external attribute carry the Unix mode 0100644: a regular file
        // that its owner can write and everyone can read.
        put32(directory, 0100644U << 16);
        put32(directory, offset);
        directory += member.name;
    }
    // The end record holds disk numbers 0, the entry count for this disk and in total, the
    // directory's size and offset, and an empty comment.
    const auto directory_offset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    const auto count = static_cast<std::uint32_t>(members.size());
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, count);
    put16(zip, count);
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, directory_offset);
    put16(zip, 0);
    return zip;
}

std::string stored_zip(std::string_view name, std::string_view content, int year, int month,
                       int day) {
    // Wraps the single member in a one-element list and builds the archive with the list overload.
    return stored_zip({{std::string(name), std::string(content)}}, year, month, day);
}

}  // namespace lorevane::demo
