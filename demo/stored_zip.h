#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A .zip archive of one file, stored without compression, so the demo site needs no
// compression library to serve real archives.
namespace lorevane::demo {

// CRC-32 as zip files use it (polynomial 0xEDB88320, reflected, inverted at both ends).
std::uint32_t zip_crc32(std::string_view bytes);

// The archive's bytes: one local header with the file, the central directory and its end
// record. `name` is UTF-8 and flagged so; `year`, `month` and `day` date the entry (noon).
std::string stored_zip(std::string_view name, std::string_view content, int year, int month,
                       int day);

}  // namespace lorevane::demo
