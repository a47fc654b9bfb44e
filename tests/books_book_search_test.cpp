/*
 * Tests of find_in_book and find_place on small UTF-8 texts. find_in_book gives each hit of a
 * word, the index of its chapter and a one-line context. find_place moves a saved reading offset
 * to where its remembered words now stand. book_of builds the contents first, because hits are
 * placed in chapters from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/book_search.h"
#include "books/heading_rules.h"
#include "books/table_of_contents.h"

// A word's every place in a book, and a reading place found again in a text that changed.
namespace lorevane::books {
namespace {

Book book_of(std::string text) {
    Book book;
    book.text = std::move(text);
    book.contents = table_of_contents(book.text, HeadingMatcher());
    return book;
}

TEST(BookSearch, EveryHitWithItsChapterAndTheWordsAroundItOnOneLine) {
    const Book book =
        book_of("第1章 起\n灯塔在北。\n第2章 承\n海上无灯塔\n灯塔灯塔\n第3章 转\n没有。\n");
    // One hit is in the first chapter, one is in "海上无灯塔" and two sit side by side in "灯塔灯塔", so
    // the chapter indices read 0, 1, 1, 1.
    const std::vector<SearchHit> hits = find_in_book(book, "灯塔");
    ASSERT_EQ(hits.size(), 4u);
    const std::size_t chapters[] = {0, 1, 1, 1};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        // Six bytes, because each of the two characters takes three in UTF-8.
        EXPECT_EQ(book.text.compare(hits[i].offset, 6, "灯塔"), 0);
        EXPECT_EQ(hits[i].chapter, chapters[i]);
        EXPECT_NE(hits[i].context.find("灯塔"), std::string::npos);
        EXPECT_EQ(hits[i].context.find('\n'), std::string::npos);
    }
    // Line breaks inside the window become spaces, and the window runs across the chapter headings
    // on both sides.
    EXPECT_EQ(hits[1].context, "北。 第2章 承 海上无灯塔 灯塔灯塔 第3章 转 ");
    EXPECT_TRUE(find_in_book(book, "").empty());
    // The third argument caps the number of hits: two of the four.
    EXPECT_EQ(find_in_book(book, "灯塔", 2).size(), 2u);
}

TEST(BookSearch, APlaceIsFoundAgainByItsWords) {
    const std::string text = "甲乙丙。他推开门，走了出去。\n后来他推开门，又回来。";
    const std::string words = "他推开门，";
    const std::size_t first = text.find(words);
    const std::size_t second = text.rfind(words);
    const struct {
        const char* what;
        std::size_t offset;
        std::string words;
        std::size_t found;
    } cases[] = {
        {"the words still there", first, words, first},
        {"moved a little forward", first - 3, words, first},
        {"nearer the second", second + 6, words, second},
        {"words gone: the offset stays", 6, "不在这里", 6},
        {"inside a character: its start", first + 1, "", first},
        {"past the end", text.size() + 9, "", text.size()},
    };
    // The occurrence nearest the offset wins. When the words are missing or empty, the offset is
    // kept but moved back to a character start and clamped to the text's size.
    for (const auto& c : cases) EXPECT_EQ(find_place(text, c.offset, c.words), c.found) << c.what;
    // first + 2 falls inside 他, so the words begin at that character, and here the newline is
    // kept.
    EXPECT_EQ(words_at(text, first + 2), "他推开门，走了出去。\n后来他推开");
}

}  // namespace
}  // namespace lorevane::books
