#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "books/book_source.h"
#include "books/heading_rules.h"
#include "books/table_of_contents.h"
#include "books/text_encoding.h"

// A downloaded novel as a book: its text decoded (UTF-8, LF), its parts, its table of contents
// and its cover, from the file or from the cache of books already opened.
namespace lorevane::books {

struct BookPart {
    std::string name;  // the text file's name in the archive
    std::size_t offset = 0;
    std::size_t length = 0;
    Encoding encoding = Encoding::utf8;
    EncodingEvidence evidence = EncodingEvidence::valid_utf8;
    std::size_t replaced = 0;  // sequences that did not decode, now U+FFFD
};

struct Book {
    std::string sha256;  // of the downloaded file
    std::string text;
    // One per text file, in order; several parts are separated by one LF in `text`.
    std::vector<BookPart> parts;
    // With several parts, each opens with an entry of level `part`.
    std::vector<ContentsEntry> contents;
    std::optional<SourceFile> cover;
    // The encoding the user chose for this book; it holds for later opens until another is chosen.
    std::optional<Encoding> chosen_encoding;
    bool from_cache = false;
    // The text's length in characters.
    std::size_t characters = 0;

    std::size_t replaced() const;
    // The entries a reader steps through: chapters (and untitled pieces), not volumes or parts.
    std::vector<const ContentsEntry*> chapters() const;
};

struct BookOptions {
    // The file's SHA-256 when the history has it; else the file is hashed.
    std::string sha256;
    std::optional<Encoding> encoding;
    // Decides the encoding afresh, forgetting one the user chose before; `encoding` must be none.
    bool detect_encoding = false;
    // A matcher of the user's pattern; the table's rules when null.
    const HeadingMatcher* headings = nullptr;
    // Where the cache lies (settings::books_cache_folder()); no cache when empty.
    std::string cache_folder;
    std::uint64_t cache_bytes = std::uint64_t{1} << 30;
    // Only the parts and the contents are wanted (a contents list): a book found in the cache
    // comes without its text and cover, which are not read.
    bool contents_only = false;
    SourceLimits limits;
    ContentsLimits contents;
};

struct OpenedBook {
    std::optional<Book> book;
    SourceProblem problem = SourceProblem::none;
    std::string why;  // UTF-8
};

// Opens the book in `path` (UTF-8). A book in the cache whose file still has the size and time
// it had is read from there, and its file is not read; a cache file that is damaged is made
// again.
OpenedBook open_book(const std::string& path, const BookOptions& options = {});

// Whether the cache holds a book under the SHA-256 that open_book would look for: the one given
// or the one remembered for the file. Nothing is hashed or read but the names, so a book whose
// file changed since it was cached still counts.
bool cached_book_exists(const std::string& path, const BookOptions& options);

constexpr std::size_t preview_sample_bytes = std::size_t{512} << 10;

// A first look at the book in `path` while open_book reads it whole: the first chapter of the
// start of its first text file (at most `sample_bytes`), its encoding decided on that start
// alone, with the contents found there (the chapter's last when the start cuts it short). Its
// offsets hold in the whole book only when both read the same encoding and begin with the same
// file. None when the start cannot be read or holds no text.
std::optional<Book> preview_book(const std::string& path, const BookOptions& options = {},
                                 std::size_t sample_bytes = preview_sample_bytes);

}  // namespace lorevane::books
