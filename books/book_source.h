#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files a book is made of, as they lie in a downloaded file: a plain text file, or the text
// entries and the cover picture of an archive (zip, rar, 7z).
namespace lorevane::books {

struct SourceFile {
    std::string name;   // UTF-8: the entry's path in the archive, or the file's name
    std::string bytes;  // as stored, not yet decoded
};

enum class SourceProblem {
    none,
    // Not there, not a regular file, no permission, no text inside.
    unreadable,
    // An archive that does not read through.
    damaged,
    // More text than a book holds, or an archive that unpacks to an absurd multiple of its size.
    too_large,
};

struct Source {
    // The text files in natural name order ("第2卷" before "第10卷"); one for a plain file.
    std::vector<SourceFile> texts;
    // The first JPEG or PNG entry ("cover" in its name first).
    std::optional<SourceFile> cover;
    SourceProblem problem = SourceProblem::none;
    std::string why;  // UTF-8, in the archive library's words where it spoke
};

struct SourceLimits {
    // Text bytes in all, unpacked.
    std::uint64_t text_bytes = std::uint64_t{512} << 20;
    // Bytes unpacked, of every entry, for each byte of the archive.
    std::uint64_t ratio = 1000;
    std::uint64_t cover_bytes = std::uint64_t{16} << 20;
};

// Reads `path` (UTF-8) whole. An archive is read to its end, every entry's data with its
// checksum, or not at all: a book is never made from half an archive. An entry name that is
// not UTF-8 (a zip made on Windows without the UTF-8 flag) is read as GB18030.
Source read_source(const std::string& path, const SourceLimits& limits = {});

// The start of a book's first text file, for a first look while the whole is read.
struct SourceStart {
    SourceFile text;
    // The file ended within the bytes read.
    bool whole = false;
    SourceProblem problem = SourceProblem::none;
    std::string why;  // UTF-8
};

// Reads at most `bytes` of the first text file of `path` (UTF-8): a plain file's start, or the
// start of the first .txt entry in an archive's own order, which need not be the natural order
// of read_source. Reading stops there, so an archive's checksums are not reached: what it gives
// is only a sample, never a book.
SourceStart read_source_start(const std::string& path, std::size_t bytes);

// "image/jpeg" or "image/png" when `bytes` begin and end as such a picture does; empty otherwise.
std::string_view picture_type(std::string_view bytes);

// Whether `a` comes before `b` with their runs of digits compared as numbers.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace lorevane::books
