/*
 * Builds texts from repeated paragraphs and checks the entries table_of_contents finds in them:
 * level, title, number, byte offset and length. The shown helper flattens entries so they can be
 * compared, and checks that every heading's entry starts just after a line feed. Cases cover front
 * matter before the first heading, running headers, repeated and stray headings, and headings
 * inside a single line. They also cover long chapters cut into pieces under a character limit, and
 * texts without headings cut at paragraph ends and titled by their first words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/table_of_contents.h"
#include "text/utf8_text.h"

// Generated books and the volumes and chapters found in them.
namespace lorevane::books {
namespace {

// Each paragraph is one line: two ideographic spaces, a 28-character sentence and a line feed. A
// count of zero gives an empty string.
std::string body(int paragraphs) {
    std::string text;
    for (int i = 0; i < paragraphs; ++i)
        text += "　　他沿着山路走了很久，直到天色暗下来，才在一座破庙里歇脚。\n";
    return text;
}

// Keeps only the compared fields; the defaulted == lets EXPECT_EQ compare whole vectors.
struct Shown {
    Level level;
    std::string title;
    std::optional<long> number;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this PrintTo for failure messages. The level prints as its integer and a
// missing number as "-".
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << static_cast<int>(shown.level) << " " << shown.title << " "
         << (shown.number ? std::to_string(*shown.number) : "-");
}

std::vector<Shown> shown(const std::string& text, const ContentsLimits& limits = {}) {
    std::vector<Shown> all;
    for (const ContentsEntry& entry : table_of_contents(text, HeadingMatcher(), limits)) {
        all.push_back({entry.level, entry.title, entry.number});
        // Every heading's entry begins at its line.
        if (entry.piece <= 1 && entry.offset > 0) {
            EXPECT_EQ(text[entry.offset - 1], '\n') << entry.title;
        }
    }
    return all;
}

// The title and author lines before the first volume become one entry with no number, titled by
// the first line, 风起传.
TEST(BooksTableOfContents, VolumesHoldChaptersAndTheFrontMatterIsAnEntry) {
    const std::string text = "风起传\n作者：某某\n\n第一卷 潜龙\n第一章 初入江湖\n" + body(3) +
                             "第二章 风波\n" + body(3) + "第二卷 在渊\n第三章 归来\n" + body(3);
    EXPECT_EQ(shown(text), (std::vector<Shown>{{Level::chapter, "风起传", std::nullopt},
                                               {Level::volume, "第一卷 潜龙", 1},
                                               {Level::chapter, "第一章 初入江湖", 1},
                                               {Level::chapter, "第二章 风波", 2},
                                               {Level::volume, "第二卷 在渊", 2},
                                               {Level::chapter, "第三章 归来", 3}}));
    const auto entries = table_of_contents(text, HeadingMatcher());
    // A volume runs to the next volume, a chapter to the next entry.
    EXPECT_EQ(entries[1].offset + entries[1].length, entries[4].offset);
    EXPECT_EQ(entries[2].offset + entries[2].length, entries[3].offset);
    // The last chapter and the second volume both run to the end of the text.
    EXPECT_EQ(entries[5].offset + entries[5].length, text.size());
}

// The top contents list becomes a single 目录 entry, and its listed headings add no entries. A
// running header repeated above each chapter gives one volume entry. A skipped number keeps its
// own value, 4. A line holding volume and chapter gives a volume titled 第一卷 plus a chapter with
// the whole line. Of a heading written twice, the first form stays. A stray 第十章 before 第二章 is
// dropped, while one-line chapters still count.
TEST(BooksTableOfContents, GeneratedBooksWithTheirTraps) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Shown> expected;
    } cases[] = {
        {"a contents list at the top",
         "目录\n第一章 初入江湖\n第二章 风波\n第三章 归来\n\n第一章 初入江湖\n" + body(3) +
             "第二章 风波\n" + body(3) + "第三章 归来\n" + body(3),
         {{Level::chapter, "目录", std::nullopt},
          {Level::chapter, "第一章 初入江湖", 1},
          {Level::chapter, "第二章 风波", 2},
          {Level::chapter, "第三章 归来", 3}}},
        {"a running header above every chapter",
         "第一卷 潜龙\n第一章 初入江湖\n" + body(3) + "第一卷 潜龙\n第二章 风波\n" + body(3) +
             "第一卷 潜龙\n第三章 归来\n" + body(3),
         {{Level::volume, "第一卷 潜龙", 1},
          {Level::chapter, "第一章 初入江湖", 1},
          {Level::chapter, "第二章 风波", 2},
          {Level::chapter, "第三章 归来", 3}}},
        {"a missing number",
         "第一章 甲\n" + body(2) + "第二章 乙\n" + body(2) + "第四章 丁\n" + body(2),
         {{Level::chapter, "第一章 甲", 1},
          {Level::chapter, "第二章 乙", 2},
          {Level::chapter, "第四章 丁", 4}}},
        {"a volume opened on its first chapter's line",
         "第一卷 第一章 开始\n" + body(2) + "第二章 继续\n" + body(2),
         {{Level::volume, "第一卷", 1},
          {Level::chapter, "第一卷 第一章 开始", 1},
          {Level::chapter, "第二章 继续", 2}}},
        {"a heading written twice in two forms",
         "第1章 甲\n第一章 甲\n" + body(2) + "第2章 乙\n第二章 乙\n" + body(2),
         {{Level::chapter, "第1章 甲", 1}, {Level::chapter, "第2章 乙", 2}}},
        {"a stray line beside the next heading",
         "第一章 甲\n" + body(2) + "第十章\n第二章 乙\n" + body(2) + "第三章 丙\n" + body(2),
         {{Level::chapter, "第一章 甲", 1},
          {Level::chapter, "第二章 乙", 2},
          {Level::chapter, "第三章 丙", 3}}},
        {"short chapters in sequence",
         "第一章 甲\n待续\n第二章 乙\n待续\n第三章 丙\n" + body(2),
         {{Level::chapter, "第一章 甲", 1},
          {Level::chapter, "第二章 乙", 2},
          {Level::chapter, "第三章 丙", 3}}},
        {"body lines that begin like headings",
         "第一章 甲\n第二日，他起得很早。\n第三回合，他败下阵来\n" + body(2),
         {{Level::chapter, "第一章 甲", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text), c.expected);
    }
}

// No line break at all: the headings are found inside the one line.
TEST(BooksTableOfContents, ATextOfOneLineIsStillSplit) {
    std::string paragraph;
    for (int i = 0; i < 200; ++i) paragraph += "他沿着山路走了很久，直到天色暗下来。";
    // Headings sit in running text three ways: between ideographic spaces, and after a 。 with a
    // plain space following 第三章.
    const std::string text = "第一章 初遇　　" + paragraph + "　　第二章 再遇　　" + paragraph +
                             "。第三章 别离 " + paragraph;
    ASSERT_EQ(text.find('\n'), std::string::npos);
    const auto entries = table_of_contents(text, HeadingMatcher());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "第一章 初遇");
    EXPECT_EQ(entries[1].title, "第二章 再遇");
    EXPECT_EQ(entries[2].title, "第三章 别离");
    // Nine bytes are the three 3-byte UTF-8 characters 第二章, so the entry starts at the heading
    // itself and not at the spaces before it.
    EXPECT_EQ(text.substr(entries[1].offset, 9), "第二章");
    EXPECT_EQ(entries[2].offset + entries[2].length, text.size());
}

TEST(BooksTableOfContents, ALongChapterIsShownInPiecesThatEndAtParagraphs) {
    const std::string text = "第一章 长\n" + body(40) + "第二章 短\n" + body(1);
    const auto entries = table_of_contents(text, HeadingMatcher(), {.longest_chapter = 300});
    ASSERT_GE(entries.size(), 4u);
    // Every entry but the last is a piece of chapter one, and the first entry's pieces equals
    // their count.
    EXPECT_EQ(entries.front().pieces, static_cast<int>(entries.size()) - 1);
    std::size_t end = 0;
    // Each piece starts where the last ended and is numbered from 1. Each is at most 300 by
    // utf8_length and ends on a line feed, so cuts fall only at paragraph ends.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        EXPECT_EQ(entries[i].title, "第一章 长");
        EXPECT_EQ(entries[i].piece, static_cast<int>(i + 1));
        EXPECT_EQ(entries[i].offset, end);
        EXPECT_LE(
            text::utf8_length(std::string_view(text).substr(entries[i].offset, entries[i].length)),
            300u);
        end = entries[i].offset + entries[i].length;
        EXPECT_EQ(text[end - 1], '\n');
    }
    EXPECT_EQ(entries.back().title, "第二章 短");
    // The short chapter is not split, so its pieces is 0.
    EXPECT_EQ(entries.back().pieces, 0);
}

// The opening line is exactly 20 characters and is kept whole as a title. The next piece is titled
// by its paragraph with the leading ideographic spaces dropped, cut after 20 characters (他…才在) and
// ended with ….
TEST(BooksTableOfContents, ATextWithoutHeadingsIsCutAtParagraphsAndTitledByItsFirstWords) {
    const std::string text = "开篇的第一句话就很长很长很长很长很长很长\n" + body(60);
    const auto entries = table_of_contents(text, HeadingMatcher(), {.untitled_piece = 500});
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "开篇的第一句话就很长很长很长很长很长很长");
    EXPECT_EQ(entries[1].title, "他沿着山路走了很久，直到天色暗下来，才在…");
    std::size_t end = 0;
    for (const ContentsEntry& entry : entries) {
        EXPECT_EQ(entry.offset, end);
        end = entry.offset + entry.length;
        EXPECT_EQ(text[end - 1], '\n');
    }
    // The pieces leave no gap and reach the last byte.
    EXPECT_EQ(end, text.size());
    // A text of blank lines and ideographic spaces gives no entries at all.
    EXPECT_TRUE(table_of_contents("\n　　\n", HeadingMatcher()).empty());
}

}  // namespace
}  // namespace lorevane::books
