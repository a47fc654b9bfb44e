/*
 * Writes books out with export_text and reads them back. book_of wraps a UTF-8 string in a Book
 * with one part covering all of it, plus the contents found in it. Headings found inside a line
 * are written on lines of their own and keep the same titles. The byte order mark, CRLF and
 * GB18030 options change only the bytes, and decoding the result gives the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "books/text_encoding.h"
#include "books/text_export.h"

// A book written out as text opens again to the same contents.
namespace lorevane::books {
namespace {

Book book_of(std::string text) {
    Book book;
    book.text = std::move(text);
    book.parts.push_back(
        {"书.txt", 0, book.text.size(), Encoding::utf8, EncodingEvidence::valid_utf8, 0});
    book.contents = table_of_contents(book.text, HeadingMatcher());
    return book;
}

std::vector<std::string> titles(const std::string& text) {
    std::vector<std::string> all;
    for (const ContentsEntry& entry : table_of_contents(text, HeadingMatcher()))
        all.push_back(entry.title);
    return all;
}

TEST(BooksTextExport, HeadingsFoundInsideALineGetLinesOfTheirOwn) {
    std::string paragraph;
    for (int i = 0; i < 200; ++i) paragraph += "他沿着山路走了很久，直到天色暗下来。";
    const Book book = book_of("第一章 初遇　　" + paragraph + "　　第二章 再遇　　" + paragraph);
    const std::string exported = export_text(book, {});
    // The two ideographic spaces after the heading open the paragraph's line rather than ending
    // the heading's line.
    EXPECT_TRUE(exported.starts_with("第一章 初遇\n　　他沿着")) << exported.substr(0, 40);
    EXPECT_NE(exported.find("。\n第二章 再遇\n　　他沿着"), std::string::npos);
    EXPECT_EQ(titles(exported), titles(book.text));
}

TEST(BooksTextExport, TheOptionsChangeOnlyTheBytes) {
    const Book book = book_of("第一章 甲\n正文。\n第二章 乙\n正文。\n");
    EXPECT_EQ(export_text(book, {}), book.text);
    EXPECT_EQ(export_text(book, {.byte_order_mark = true}), "\xEF\xBB\xBF" + book.text);
    const std::string crlf = export_text(book, {.crlf = true, .gb18030 = true});
    const DecodedText again = decode_text(crlf);
    EXPECT_EQ(again.encoding, Encoding::gb18030);
    EXPECT_EQ(again.text, book.text);
    EXPECT_NE(crlf.find("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace lorevane::books
