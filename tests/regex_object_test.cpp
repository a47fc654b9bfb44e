#include "pattern/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/site_patterns.h"
#include "text/gbk_text.h"

namespace lorevane::pattern {
namespace {

using text::gbk;

struct Options {
    bool case_sensitive = false;
    bool multi_line = true;
    bool global = true;
    bool quote_escape = false;
};

// Pattern, subject and expected texts are written in UTF-8 here and go in and out as GBK.
struct MatchCase {
    const char* name;
    const char* pattern;
    const char* subject;
    Options options;
    // Per match: the whole match, then each group ("" for a group that took no part).
    std::vector<std::vector<std::string>> matches;
};

class MatchRules : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchRules, FindsTheExpectedMatchesAndGroups) {
    const MatchCase& c = GetParam();
    RegexObject re;
    ASSERT_TRUE(re.create(gbk(c.pattern), gbk(c.subject), c.options.case_sensitive,
                          c.options.multi_line, c.options.global, c.options.quote_escape));
    const int count = static_cast<int>(c.matches.size());
    ASSERT_EQ(re.match_count(), count);
    for (int m = 1; m <= count; ++m) {
        const auto& expected = c.matches[m - 1];
        const int groups = static_cast<int>(expected.size()) - 1;
        EXPECT_EQ(re.submatch_count(), groups);
        EXPECT_EQ(re.match_text(m), gbk(expected[0])) << "match " << m;
        for (int g = 1; g <= groups; ++g) {
            EXPECT_EQ(re.submatch_text(m, g), gbk(expected[g])) << "match " << m << " group " << g;
        }
        EXPECT_EQ(re.submatch_text(m, 0), "");
        EXPECT_EQ(re.submatch_text(m, groups + 1), "");
        EXPECT_EQ(re.submatch_text(m, -1), "");
    }
    if (count == 0) {
        EXPECT_EQ(re.submatch_count(), 0);
    }
    for (int outside : {0, -1, count + 1}) {
        EXPECT_EQ(re.match_text(outside), "");
        EXPECT_EQ(re.submatch_text(outside, 1), "");
    }
}

// clang-format off
const MatchCase match_cases[] = {
    {"ThreeMatchesInOrder", "<b>(.*?)</b>", "<b>一</b> <b>二</b> <b>三</b>", {},
     {{"<b>一</b>", "一"}, {"<b>二</b>", "二"}, {"<b>三</b>", "三"}}},
    {"DotStopsAtLineFeed", "x(.*?)y", "x1\n2y", {}, {}},
    {"AnyCharacterClassCrossesLines", "x([\\s\\S]*?)y", "x1\n2y", {}, {{"x1\n2y", "1\n2"}}},
    {"DotTakesCarriageReturn", "大小：(.*?)\n", "大小：1.2 MB\r\n", {},
     {{"大小：1.2 MB\r\n", "1.2 MB\r"}}},
    {"IgnoresCaseByDefault", "<DL", "<dl", {}, {{"<dl"}}},
    {"CaseSensitiveOnRequest", "<DL", "<dl", {.case_sensitive = true}, {}},
    {"EarlierLazyQuantifierKeepsPriority", "(a.*?)(.*?)c", "abbc", {}, {{"abbc", "a", "bb"}}},
    {"GroupThatTookNoPart", "a(x)?b", "ab", {}, {{"ab", ""}}},
    {"QuoteMarkerStandsForQuote", "href=#引号(.*?)#引号", "<a href=\"/post/7\">",
     {.quote_escape = true}, {{"href=\"/post/7\"", "/post/7"}}},
    {"QuoteMarkerIsLiteralWithoutOption", "href=#引号(.*?)#引号", "href=#引号/7#引号 href=\"/8\"",
     {}, {{"href=#引号/7#引号", "/7"}}},
    {"SpaceClassTakesEveryBlank", "a(\\s+)b", "a \t\r\n\f\vb", {},
     {{"a \t\r\n\f\vb", " \t\r\n\f\v"}}},
    {"WordClassIsAscii", "\\w+", "ab中文_9", {}, {{"ab"}, {"_9"}}},
    {"NonWordClassTakesWholeChineseCharacter", "[^\\w]", "a中", {}, {{"中"}}},
    {"DotTakesWholeChineseCharacter", "《(.)》", "《书》《书名》", {}, {{"《书》", "书"}}},
    {"ChineseTextIsMatchedExactly", "作者：(.*?)<", "作者：某甲<作者：某乙<", {},
     {{"作者：某甲<", "某甲"}, {"作者：某乙<", "某乙"}}},
    {"FirstMatchOnlyWithoutGlobal", "(\\d)", "1 2 3", {.global = false}, {{"1", "1"}}},
    {"EmptyMatchMovesOneCharacterOn", "x*", "xa中", {}, {{"x"}, {""}, {""}, {""}}},
    {"CaretAtLineStartsInMultiLine", "^b", "a\nb", {}, {{"b"}}},
    {"CaretAtTextStartOnly", "^b", "a\nb", {.multi_line = false}, {}},
    {"NoMatch", "<dl>", "<dt>", {}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RegexObject, MatchRules, testing::ValuesIn(match_cases),
                         [](const testing::TestParamInfo<MatchCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(RegexObject, ReadsNothingBeforeCreate) {
    const RegexObject re;
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.submatch_text(1, 1), "");
    EXPECT_EQ(re.match_text(1), "");
    EXPECT_EQ(re.submatch_count(), 0);
    EXPECT_EQ(re.pattern(), "");
    EXPECT_EQ(re.replace("x"), "");
}

TEST(RegexObject, RejectsBadPatternsAndDropsEarlierMatches) {
    for (const char* bad : {"a(b", "a)b", "[ab", "a{2,1}", "\\C"}) {
        RegexObject re;
        ASSERT_TRUE(re.create("(a)", "a"));
        EXPECT_FALSE(re.create(bad, "a(b a)b [ab")) << bad;
        EXPECT_EQ(re.match_count(), 0) << bad;
        EXPECT_EQ(re.match_text(1), "") << bad;
        EXPECT_EQ(re.submatch_text(1, 1), "") << bad;
        EXPECT_EQ(re.submatch_count(), 0) << bad;
        EXPECT_EQ(re.replace("x"), "") << bad;
        EXPECT_EQ(re.pattern(), bad);
    }
}

TEST(RegexObject, EmptySubjectGivesAnEmptyList) {
    RegexObject re;
    EXPECT_TRUE(re.create("x*", ""));
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.submatch_count(), 0);
}

TEST(RegexObject, SecondCreateReplacesFirst) {
    RegexObject re;
    ASSERT_TRUE(re.create("(\\d)", "1 2 3"));
    ASSERT_EQ(re.match_count(), 3);
    ASSERT_TRUE(re.create(gbk("《(.*?)》"), gbk("《甲》")));
    EXPECT_EQ(re.match_count(), 1);
    EXPECT_EQ(re.submatch_text(1, 1), gbk("甲"));
    EXPECT_EQ(re.submatch_text(2, 1), "");
    EXPECT_EQ(re.pattern(), gbk("《(.*?)》"));
}

TEST(RegexObject, PatternHoldsTheQuoteInsteadOfTheMarker) {
    RegexObject re;
    ASSERT_TRUE(re.create(gbk("#引号(书)#引号"), "", false, true, true, true));
    EXPECT_EQ(re.pattern(), "\"(" + gbk("书") + ")\"");
}

// Group texts are slices of the subject itself: bytes that GBK does not define are matched as
// one unknown character each and come back unchanged, and the characters after them stay in
// place.
TEST(RegexObject, GroupsAreTheSubjectsOwnBytes) {
    const std::string subject = gbk("一") + "\xFF" + "x\x80" + "\x81" + "<b>" + gbk("二");
    RegexObject re;
    ASSERT_TRUE(re.create("(.)x(.)(.)<(b)>(.)", subject));
    ASSERT_EQ(re.match_count(), 1);
    EXPECT_EQ(re.match_text(1), subject.substr(2));
    EXPECT_EQ(re.submatch_text(1, 1), "\xFF");
    EXPECT_EQ(re.submatch_text(1, 2), "\x80");
    EXPECT_EQ(re.submatch_text(1, 3), "\x81");
    EXPECT_EQ(re.submatch_text(1, 4), "b");
    EXPECT_EQ(re.submatch_text(1, 5), gbk("二"));
}

// The program's listing pattern over a page in a shape the demo site does not serve.
TEST(RegexObject, ReadsANovelOfTheListingPage) {
    const std::string site = "http://127.0.0.1:8790";
    const std::string page = "<dl id=\"plist\">\r\n  <dt><a href=\"" + site +
                             "/post/4021.html\">《星河旧梦》(全本)作者：林间客</a></dt>\r\n"
                             "  <dd class=\"des\">\r\n"
                             "【TXT大小】：2.31 MB\r\n"
                             "【内容简介】：&nbsp;&nbsp;少年出山。<br />\r\n"
                             "一路向北。\r\n"
                             "</dd>\r\n"
                             "  <dd><span>发布者：<a href=\"" +
                             site +
                             "/u/3\" >书友甲</a>"
                             "&nbsp;&nbsp;&nbsp;时间：2023-05-01 12:00</span></dd>\r\n"
                             "</dl>\r\n";
    RegexObject re;
    ASSERT_TRUE(re.create(catalogue::listing_pattern(site), gbk(page)));
    ASSERT_EQ(re.match_count(), 1);
    const char* const expected[] = {"/post/",
                                    "4021.html",
                                    "星河旧梦",
                                    "(全本)",
                                    "林间客",
                                    "2.31 MB\r",
                                    "&nbsp;&nbsp;少年出山。<br />\r\n一路向北。\r\n",
                                    "书友甲",
                                    "2023-05-01 12:00"};
    EXPECT_EQ(re.submatch_text(1, 1), site + expected[0]);
    for (int g = 2; g <= 9; ++g) EXPECT_EQ(re.submatch_text(1, g), gbk(expected[g - 1])) << g;
    EXPECT_EQ(re.submatch_count(), 9);
}

TEST(RegexObject, ReplacesWithTheEnginesSyntax) {
    const std::string subject = gbk("第1章，第22章");
    RegexObject re;
    ASSERT_TRUE(re.create("(\\d+)", subject));
    EXPECT_EQ(re.replace(gbk("[$1节]")), gbk("第[1节]章，第[22节]章"));
    ASSERT_TRUE(re.create("(\\d+)", subject, false, true, false));
    EXPECT_EQ(re.replace("<$1>"), gbk("第<1>章，第22章"));
    ASSERT_TRUE(re.create("a(x)?b", "ab"));
    EXPECT_EQ(re.replace("[$1]"), "[]");
}

TEST(RegexObject, CopySharesMatchesAndOutlivesTheNextCreate) {
    RegexObject re;
    ASSERT_TRUE(re.create(gbk("《(.*?)》"), gbk("《甲》《乙》")));
    const RegexObject copy = re.copy();
    ASSERT_TRUE(re.create("(x)", "x"));
    EXPECT_EQ(copy.match_count(), 2);
    EXPECT_EQ(copy.submatch_text(2, 1), gbk("乙"));
    EXPECT_EQ(copy.pattern(), gbk("《(.*?)》"));
    EXPECT_EQ(copy.replace("-"), "--");
    EXPECT_EQ(re.match_count(), 1);

    RegexObject moved = std::move(re);
    EXPECT_EQ(moved.submatch_text(1, 1), "x");
}

// A match that needs more stack than the JIT gives by default (a repeated group over a long
// text) is still found, and so is one far longer.
TEST(RegexObject, LongRepeatedGroupsStillMatch) {
    for (std::size_t pairs : {2'000u, 200'000u}) {
        std::string body;
        for (std::size_t i = 0; i < pairs; ++i) body += "ab";
        RegexObject re;
        ASSERT_TRUE(re.create("x((?:a|b)*)y", "x" + body + "y"));
        ASSERT_EQ(re.match_count(), 1) << pairs;
        EXPECT_EQ(re.submatch_text(1, 1).size(), body.size()) << pairs;
    }
}

// Catastrophic backtracking reaches the match limit: the list ends there, keeping the matches
// found before, instead of running for hours.
TEST(RegexObject, MatchLimitEndsTheList) {
    const std::string subject = "ok " + std::string(40, 'a') + "!";
    RegexObject re;
    ASSERT_TRUE(re.create("ok|(\\w+\\s?)+$", subject));
    EXPECT_EQ(re.match_count(), 1);
    EXPECT_EQ(re.match_text(1), "ok");
    EXPECT_EQ(re.replace("-"), "");
}

}  // namespace
}  // namespace lorevane::pattern
