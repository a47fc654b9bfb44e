#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether a downloaded file is whole: an archive is read to its end, every entry's data with
// its checksum, and a zip's central directory must agree with its entries; a file in a format
// the archive library does not read is whole when it has the server's full size.
namespace lorevane::download {

struct ArchiveCheck {
    bool whole = false;
    // Why the file is not whole, in a few words (UTF-8; the archive library's own where it
    // spoke), naming the entry where one is at fault.
    std::string problem;
    // A whole archive whose entries (or headers) are encrypted: its structure was read, their
    // contents could not be checked without the password.
    bool encrypted = false;
};

// `gbk_path` names the file; `full_size` is the server's full size when it told one. A name
// that ends in an archive's extension (.zip, .rar, .7z) must hold that archive.
ArchiveCheck check_archive(const std::string& gbk_path, std::optional<std::int64_t> full_size);

// Whether the file's name (GBK) ends in an archive's extension.
bool named_as_archive(const std::string& gbk_path);

// Whether the first bytes of a body read as markup (a page: "<!DOCTYPE", "<html", "<?xml",
// ...), after blanks and a byte-order mark; none while they are too few to tell.
std::optional<bool> starts_like_markup(std::string_view bytes);

// Renames the file to "<name><tag><extension>" in its folder ("<name>" without its extension,
// `gbk_tag` as given), with "-2", "-3", ... after the tag when that name exists, never over
// another file. The new path (GBK), or empty with `error` set.
std::string rename_beside(const std::string& gbk_path, std::string_view gbk_tag,
                          std::string& error);

// Moves a damaged file out of the way to "<name>.damaged-<local time><extension>" (a number
// added when that exists) in its folder, so that the next download starts a new file and
// nothing is lost. The new path (GBK), or empty with `error` set.
std::string move_aside_damaged(const std::string& gbk_path, std::int64_t unix_seconds,
                               std::string& error);

}  // namespace lorevane::download
