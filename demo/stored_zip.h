#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A .zip archive of stored files, without compression, so the demo site needs no
// compression library to serve real archives.
namespace lorevane::demo {

// CRC-32 as zip files use it (polynomial 0xEDB88320, reflected, inverted at both ends).
std::uint32_t zip_crc32(std::string_view bytes);

struct ZipMember {
    std::string name;  // UTF-8
    std::string content;
};

// The archive's bytes: a local header with each file, stored, in the order given, the central
// directory and its end record. Names are UTF-8 and flagged so; `year`, `month` and `day` date
// the entries (noon).
std::string stored_zip(const std::vector<ZipMember>& members, int year, int month, int day);
// One file.
std::string stored_zip(std::string_view name, std::string_view content, int year, int month,
                       int day);

}  // namespace lorevane::demo
