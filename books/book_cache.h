#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "books/book.h"

// The cache of opened books: one file per book, named by its download's SHA-256, holding the
// decoded text, its contents and its cover, with a checksum over all of it. Written whole to a
// temporary file and renamed, so a reader never sees half a file; the least recently used
// books go when the folder grows over its cap.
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

// The book in the cache, marked as used now; none when there is none or it is damaged.
std::optional<CachedBook> load_cached(const std::string& folder, const std::string& sha256);

// Writes the book; then removes the least recently used others while the folder holds more
// than `cap` bytes. False, with the reason, when it cannot be written (the book is still good).
bool store_cached(const std::string& folder, const Book& book, const CacheStamp& stamp,
                  std::uint64_t cap, std::string& error);

}  // namespace lorevane::books
