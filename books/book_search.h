#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "books/book.h"

// Finding things in a book's text: a word's every occurrence, and a reading place again after
// the book was opened another way.
namespace lorevane::books {

struct SearchHit {
    std::size_t offset = 0;   // into the book's text
    std::size_t chapter = 0;  // index into Book::chapters()
    std::string context;      // a few words around it, on one line
};

// Every occurrence of `word` (UTF-8, as written) in the book's text, in order; none for an empty
// word. At most `limit` hits.
std::vector<SearchHit> find_in_book(const Book& book, std::string_view word,
                                    std::size_t limit = 100000);

// The index into `chapters` of the chapter that holds `offset`: the last that starts at or before
// it; 0 when none does.
std::size_t chapter_at(const std::vector<const ContentsEntry*>& chapters, std::size_t offset);

// A few characters of the text from `offset`, to find the place again by.
std::string words_at(std::string_view text, std::size_t offset);

// Where a place kept as `offset` with `words` lies in `text` now: `offset` when the words still
// stand there, else the occurrence of the words nearest to it, else `offset` within the text.
std::size_t find_place(std::string_view text, std::size_t offset, std::string_view words);

}  // namespace lorevane::books
