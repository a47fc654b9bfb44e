#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/heading_rules.h"

// A text's volumes and chapters, found by a heading matcher, with the guards that keep body
// lines, a file's own contents list and running headers out.
namespace lorevane::books {

struct ContentsEntry {
    Level level = Level::chapter;
    std::string title;  // the heading line, or the first words of an untitled piece
    std::optional<long> number;
    // Bytes of the text: from the heading's line to the next entry (a volume to the next volume).
    std::size_t offset = 0;
    std::size_t length = 0;
    // When a long chapter is shown in parts: this piece and how many there are; 0 otherwise.
    int piece = 0;
    int pieces = 0;
    // Titled by its first words: a piece of a text without headings, or the text before the
    // first heading.
    bool untitled = false;
    // `offset` and `length` in characters, filled in by open_book (so that a book opened
    // without its text still has them).
    std::size_t character_offset = 0;
    std::size_t character_length = 0;
};

struct ContentsLimits {
    // A chapter longer than this (characters) is shown in pieces of at most this.
    std::size_t longest_chapter = 100000;
    // A text without headings is cut at paragraph ends about this often (characters).
    std::size_t untitled_piece = 10000;
};

// The entries of `text` (UTF-8, LF line ends) in order. Text before the first heading, when it
// holds more than blanks, is an entry of its own titled by its first words. A text with no
// heading at all is cut into untitled pieces.
std::vector<ContentsEntry> table_of_contents(std::string_view text, const HeadingMatcher& matcher,
                                             const ContentsLimits& limits = {});

// An entry's title as the contents show it: "第一章 (2/3)" for a piece of a long chapter.
std::string shown_title(const ContentsEntry& entry);

// The first words of `text`: its first line that holds more than blanks, cut at 20 characters
// ("…" after a cut).
std::string first_words(std::string_view text);

}  // namespace lorevane::books
