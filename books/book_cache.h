#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "books/book.h"

// The cache of opened books: one file per book, named by its download's SHA-256, holding an
// index (the parts, the contents, what the book was made with), the decoded text and the cover,
// the index and the rest each with a checksum of its own, so that the contents can be read
// without the text. Written whole to a temporary file and renamed, so a reader never sees half
// a file; the least recently used books go when the folder grows over its cap.
namespace lorevane::books {

// What the cache keeps beside the book, to tell whether it still fits its file.
struct CacheStamp {
    std::int64_t source_size = 0;
    std::int64_t source_modified = 0;  // nanoseconds since the epoch
    // Of the heading rules and the limits the contents were made with.
    std::string rules;
};

struct CachedBook {
    Book book;
    CacheStamp stamp;
};

// `folder`/`sha256`.book
std::string cache_path(const std::string& folder, const std::string& sha256);

// The book in the cache, marked as used now; none when there is none or it is damaged. Without
// `with_text` its text and cover are neither read nor checked, and stay empty.
std::optional<CachedBook> load_cached(const std::string& folder, const std::string& sha256,
                                      bool with_text = true);

// Writes the book; then removes the least recently used others while the folder holds more
// than `cap` bytes. False, with the reason, when it cannot be written (the book is still good).
bool store_cached(const std::string& folder, const Book& book, const CacheStamp& stamp,
                  std::uint64_t cap, std::string& error);

// A file as the system tells it apart without reading it: any write to it, and any change of
// its times, changes `changed`.
struct SourceIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;   // the same
};

// The SHA-256 remembered for the file, so that a book given by its path is found in the cache
// without hashing the file again; empty when none is remembered or the file has changed since.
std::string remembered_sha256(const std::string& folder, const SourceIdentity& source);
// Remembers it; nothing when it cannot be written. Forgotten with the book it names.
void remember_sha256(const std::string& folder, const SourceIdentity& source,
                     const std::string& sha256);

}  // namespace lorevane::books
