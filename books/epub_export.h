#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "books/book.h"

// A book as an EPUB 3 file: the text in one XHTML file for each entry of its contents
// (chapters, the pieces of long ones, the pages of volumes and parts), the contents as a
// navigation document with volumes above chapters and as an NCX for older readers, a title page
// and the cover when there is one.
namespace lorevane::books {

struct EpubOptions {
    // The package's dc:identifier (book_identifier).
    std::string identifier;
    std::string title;   // UTF-8
    std::string author;  // UTF-8; no creator when empty
    // dcterms:modified, Unix seconds.
    std::int64_t modified = 0;
    // The cover is the archive's picture; without one, `site_cover` (the site's picture of the
    // novel) when it is a JPEG or PNG picture; else there is none.
    bool cover = true;
    std::string site_cover;
    // Told as each text file of the book has been written: how many of how many. False stops
    // the export, and the file at the path is left as it was.
    std::function<bool(std::size_t done, std::size_t all)> progress;
};

// "urn:uuid:" and the name-based UUID (version 5, SHA-1) of `name` in the URL namespace, so
// that one name gives one identifier on every export; empty when SHA-1 cannot be computed.
std::string book_identifier(std::string_view name);
// The identifier of the site's novel `id` (UTF-8): the same from either front end.
std::string novel_identifier(std::string_view site_base_url, std::string_view id);

// Writes the book to `path` (UTF-8). libzip writes a temporary file in the same folder and
// renames it into place when it is whole, so a file there is replaced whole or not at all. The
// chapters' files are made one at a time as they are compressed. False, with the reason, when it
// cannot be written.
bool write_epub(const Book& book, const EpubOptions& options, const std::string& path,
                std::string& error);

}  // namespace lorevane::books
