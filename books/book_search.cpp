/*
 * Finds words in a book's decoded text, ties byte offsets to chapters, and keeps a reading place
 * as a few words that can be found again. find_in_book scans the UTF-8 text with a
 * Boyer-Moore-Horspool searcher, and each hit carries its chapter's index in Book::chapters() and
 * a one-line snippet around it. chapter_at makes the same mapping for any offset by binary search.
 * words_at records up to sixteen characters at a place; find_place returns the nearest occurrence
 * of them to an offset. Every cut point is moved onto a character's first byte.
 */
#include "books/book_search.h"

#include <algorithm>
#include <functional>

#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

// Characters of context on each side of a hit, and characters kept as a place's words.
constexpr std::size_t context_characters = 12;
constexpr std::size_t place_characters = 16;

// UTF-8 continuation bytes have the form 10xxxxxx.
bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// `offset` moved `count` characters back, or forward, within `text`.
std::size_t back(std::string_view text, std::size_t offset, std::size_t count) {
    // Steps back over continuation bytes to a lead byte: in "aé", offset 3 back one character
    // gives 1.
    while (count-- > 0 && offset > 0) {
        --offset;
        while (offset > 0 && continuation(text[offset])) --offset;
    }
    return offset;
}

std::size_t forward(std::string_view text, std::size_t offset, std::size_t count) {
    // Adds the byte length of the first `count` characters after `offset`, as utf8_offset measures
    // them.
    return offset + text::utf8_offset(text.substr(offset), count);
}

std::string one_line(std::string_view piece) {
    std::string line(piece);
    // Newlines become spaces so a snippet shows on one line.
    std::ranges::replace(line, '\n', ' ');
    return line;
}

}  // namespace

std::vector<SearchHit> find_in_book(const Book& book, std::string_view word, std::size_t limit) {
    std::vector<SearchHit> hits;
    // An empty word would match at every position, so it finds nothing.
    if (word.empty()) return hits;
    const std::string_view text = book.text;
    const std::vector<const ContentsEntry*> chapters = book.chapters();
    const std::boyer_moore_horspool_searcher searcher(word.begin(), word.end());
    // Starts at chapter 0, so hits before the first chapter's offset are counted in chapter 0.
    std::size_t chapter = 0;
    auto from = text.begin();
    while (hits.size() < limit) {
        const auto found = std::search(from, text.end(), searcher);
        if (found == text.end()) break;
        const auto offset = static_cast<std::size_t>(found - text.begin());
        // Hits come in order: the chapter only moves forward.
        while (chapter + 1 < chapters.size() && chapters[chapter + 1]->offset <= offset) ++chapter;
        const std::size_t start = back(text, offset, context_characters);
        const std::size_t end = forward(text, offset + word.size(), context_characters);
        hits.push_back({offset, chapter, one_line(text.substr(start, end - start))});
        // The next search starts after the whole hit, so overlapping matches are skipped: "aa" is
        // found once in "aaa".
        from = found + static_cast<std::ptrdiff_t>(word.size());
    }
    return hits;
}

// Gives the last chapter starting at or before `offset`: with starts 0, 100 and 250, offset 120
// gives 1. It returns 0 for an empty list or an offset before the first chapter.
std::size_t chapter_at(const std::vector<const ContentsEntry*>& chapters, std::size_t offset) {
    const auto after = std::ranges::upper_bound(
        chapters, offset, {}, [](const ContentsEntry* entry) { return entry->offset; });
    if (after == chapters.begin()) return 0;
    return static_cast<std::size_t>(after - chapters.begin()) - 1;
}

std::string words_at(std::string_view text, std::size_t offset) {
    // Snapped to the start of the character holding `offset`, so the words never begin
    // mid-character.
    offset = text::utf8_character_start(text, offset);
    return std::string(text.substr(offset, forward(text, offset, place_characters) - offset));
}

std::size_t find_place(std::string_view text, std::size_t offset, std::string_view words) {
    offset = text::utf8_character_start(text, offset);
    // Words found at the offset keep it; empty words also return it unchanged.
    if (words.empty() || text.substr(offset).starts_with(words)) return offset;
    const std::size_t before = text.rfind(words, offset);
    const std::size_t after = text.find(words, offset);
    if (before == std::string_view::npos && after == std::string_view::npos) return offset;
    if (before == std::string_view::npos) return after;
    if (after == std::string_view::npos) return before;
    // The nearer of the occurrences at or before and after the offset, with ties going before: at
    // offset 50, matches at 40 and 65 give 40.
    return offset - before <= after - offset ? before : after;
}

}  // namespace lorevane::books
