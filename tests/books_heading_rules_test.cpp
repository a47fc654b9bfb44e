/*
 * Checks the books module's heading recognition against tables of lines and numerals.
 * HeadingMatcher::match decides whether a line is a heading and gives its level, number and
 * trimmed text. numeral_value turns Chinese, financial, Arabic and full-width numerals into
 * numbers. heading_rules() must hold uniquely named patterns that from_pattern compiles. A pattern
 * the user supplies must match a whole trimmed line, with a numbered or named group giving the
 * number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "books/heading_rules.h"

// Which lines are headings, at which level and with which number, the traps of body lines that
// begin like headings among them.
namespace lorevane::books {
namespace {

// Each row gives the expected level and number, and a row with no level must give no heading at
// all. Front and back matter such as 序, 尾声 or 番外一 are chapter headings with no number. The second
// half holds body lines that start with 第 plus a numeral but go on as prose, run past length, or
// end in punctuation a title does not take.
TEST(BooksHeadingRules, EachLineIsAHeadingOrNot) {
    const struct {
        const char* line;
        std::optional<Level> level;  // none: not a heading
        std::optional<long> number;
    } cases[] = {
        {"第一章 初入江湖", Level::chapter, 1},
        {"第十二章", Level::chapter, 12},
        {"　　第一百零五章　风雨  ", Level::chapter, 105},
        {"第一零零回 归来", Level::chapter, 100},
        {"第两千章 终", Level::chapter, 2000},
        {"第壹佰贰拾叁章 大写", Level::chapter, 123},
        {"第123章 阿拉伯数字", Level::chapter, 123},
        {"第１２章 全角数字", Level::chapter, 12},
        {"第 7 章：空格与冒号", Level::chapter, 7},
        {"第七回 回目", Level::chapter, 7},
        {"第三节 小节", Level::chapter, 3},
        {"第八话", Level::chapter, 8},
        {"第二幕 幕间", Level::chapter, 2},
        {"第三卷 风云", Level::volume, 3},
        {"第二部 续篇", Level::volume, 2},
        {"第一集", Level::volume, 1},
        {"第五篇 终篇", Level::volume, 5},
        {"上卷 第一回 开端", Level::chapter, 1},
        {"上卷第一回", Level::chapter, 1},
        {"《风起传》第三章 风波", Level::chapter, 3},
        {"序", Level::chapter, std::nullopt},
        {"序章 起源", Level::chapter, std::nullopt},
        {"序言", Level::chapter, std::nullopt},
        {"前言", Level::chapter, std::nullopt},
        {"引子", Level::chapter, std::nullopt},
        {"楔子：旧事", Level::chapter, std::nullopt},
        {"尾声", Level::chapter, std::nullopt},
        {"后记", Level::chapter, std::nullopt},
        {"番外 小师妹", Level::chapter, std::nullopt},
        {"番外一", Level::chapter, std::nullopt},
        {"终章", Level::chapter, std::nullopt},
        {"附录", Level::chapter, std::nullopt},
        // Body lines that begin like headings.
        {"第二日，他起得很早。", std::nullopt, std::nullopt},
        {"第二日，他起得很早", std::nullopt, std::nullopt},
        {"第三件便是他的婚事", std::nullopt, std::nullopt},
        {"第一章写得不好，他说。", std::nullopt, std::nullopt},
        {"第一回到家，他就睡了", std::nullopt, std::nullopt},
        {"他翻开了书的第一章，", std::nullopt, std::nullopt},
        {"第三回合，他败下阵来", std::nullopt, std::nullopt},
        {"第三回合", std::nullopt, std::nullopt},
        {"第一部分", std::nullopt, std::nullopt},
        {"第一集团军", std::nullopt, std::nullopt},
        {"第一节课", std::nullopt, std::nullopt},
        {"第十章、", std::nullopt, std::nullopt},
        {"第二章 他来了；她走了", std::nullopt, std::nullopt},
        {"第一章 这一行比四十个字更长，是正文里以第一章起头的一段很长很长很长很长很长很长的话而已",
         std::nullopt, std::nullopt},
        {"序幕拉开了", std::nullopt, std::nullopt},
        {"后来他走了", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"　　", std::nullopt, std::nullopt},
    };
    const HeadingMatcher matcher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Heading> heading = matcher.match(c.line);
        // A presence mismatch ends the whole test here, because ASSERT returns from the test body.
        // The dereference of c.level below relies on both sides agreeing.
        ASSERT_EQ(heading.has_value(), c.level.has_value());
        if (!heading) continue;
        EXPECT_EQ(heading->level, *c.level);
        EXPECT_EQ(heading->number, c.number);
        // The heading keeps the line's own wording, trimmed by trim_line, so a match never
        // rewrites the title.
        EXPECT_EQ(heading->text, std::string(trim_line(c.line)));
    }
}

// Worked reading: 一百零五 is 1×100 + 5 = 105, with 零 standing for the skipped tens. 三万五千 is 3×10000 +
// 5×1000. Digit-by-digit forms such as 二〇二四 and 一零零 read like Arabic digits. Empty, non-numeric,
// mixed and ten-digit inputs give nullopt.
TEST(BooksHeadingRules, NumeralsOfEveryKindHaveTheirValue) {
    const struct {
        const char* numeral;
        std::optional<long> value;
    } cases[] = {
        {"一", 1},
        {"十", 10},
        {"十五", 15},
        {"二十", 20},
        {"一百零五", 105},
        {"一百一十", 110},
        {"一千零一十", 1010},
        {"两千", 2000},
        {"三万五千", 35000},
        {"二〇二四", 2024},
        {"一零零", 100},
        {"零", 0},
        {"壹佰贰拾叁", 123},
        {"玖拾玖", 99},
        {"123", 123},
        {"０１２", 12},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1234567890", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numeral);
        EXPECT_EQ(numeral_value(c.numeral), c.value);
    }
}

// std::set::insert returns false for a name already seen, so a duplicate rule name fails here.
// Each pattern must also pass from_pattern, which prints its error text when it does not.
TEST(BooksHeadingRules, TheTableIsNamedPatternsThatCompile) {
    std::set<std::string> names;
    for (const HeadingRule& rule : heading_rules()) {
        SCOPED_TRACE(rule.name);
        EXPECT_TRUE(names.insert(std::string(rule.name)).second);
        std::string error;
        EXPECT_TRUE(HeadingMatcher::from_pattern(std::string(rule.pattern), error)) << error;
    }
}

// "Chapter (\\d+).*" must cover the whole trimmed line, so a sentence with Chapter in the middle
// does not match. A matcher built from a user pattern does not recognise the Chinese headings the
// default matcher knows.
TEST(BooksHeadingRules, TheUsersPatternTakesWholeLines) {
    std::string error;
    const auto matcher = HeadingMatcher::from_pattern("Chapter (\\d+).*", error);
    ASSERT_TRUE(matcher) << error;
    const auto heading = matcher->match("  Chapter 12 Home ");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->number, 12);
    EXPECT_EQ(heading->text, "Chapter 12 Home");
    EXPECT_FALSE(matcher->match("In Chapter 12 he went home"));
    EXPECT_FALSE(matcher->match("第一章 初入江湖"));

    // With named groups, the text of the number group is read as a numeral, so 三 gives 3.
    const auto volumes = HeadingMatcher::from_pattern("(?<level>Book) (?<number>\\w+)", error);
    ASSERT_TRUE(volumes) << error;
    EXPECT_EQ(volumes->match("Book 三")->number, 3);

    // An unclosed group fails to compile, and the error text must name the offset where parsing
    // failed.
    EXPECT_FALSE(HeadingMatcher::from_pattern("第(", error));
    EXPECT_NE(error.find("offset"), std::string::npos) << error;
}

}  // namespace
}  // namespace lorevane::books
