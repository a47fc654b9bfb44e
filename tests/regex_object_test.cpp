#include "pattern/regex_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "pattern/utf8_subject.h"
#include "site/site_patterns.h"
#include "support/hostile_listing.h"
#include "text/gbk_text.h"

// Running out of memory on demand: while armed, every allocation after the first `allocations_left`
// throws. Replacing the global allocation functions reaches every allocation inside the object,
// the standard library's included.
namespace {

long allocations_left = -1;  // -1: not armed
bool allocation_refused = false;

void* allocate(std::size_t size) {
    if (allocations_left == 0) {
        allocation_refused = true;
        return nullptr;
    }
    if (allocations_left > 0) --allocations_left;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace lorevane::pattern {
namespace {

using text::gbk;

// The object's allocations fail after the first `allowed` while one of these lives.
class MemoryShortage {
  public:
    explicit MemoryShortage(long allowed) {
        allocation_refused = false;
        allocations_left = allowed;
    }
    ~MemoryShortage() { allocations_left = -1; }
    MemoryShortage(const MemoryShortage&) = delete;
    MemoryShortage& operator=(const MemoryShortage&) = delete;

    bool refused() const { return allocation_refused; }
};

const std::string site = "http://127.0.0.1:8790";

// One novel of a listing page, in UTF-8, with CR LF line ends.
std::string listing_entry(int id, const std::string& title) {
    return "<dl id=\"plist\">\r\n  <dt><a href=\"" + site + "/post/" + std::to_string(id) +
           ".html\">《" + title +
           "》(全本)作者：林间客</a></dt>\r\n"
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
}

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

class MatchRules : public ::testing::TestWithParam<MatchCase> {};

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
    {"DotTakesCarriageReturn", "x(.*?)\n", "x1 2\r\n", {}, {{"x1 2\r\n", "1 2\r"}}},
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
    {"ChineseTextIsMatchedExactly", "甲：(.*?)<", "甲：某一<乙：某二<甲：某三<", {},
     {{"甲：某一<", "某一"}, {"甲：某三<", "某三"}}},
    {"FirstMatchOnlyWithoutGlobal", "(\\d)", "1 2 3", {.global = false}, {{"1", "1"}}},
    {"EmptyMatchMovesOneCharacterOn", "x*", "xa中", {}, {{"x"}, {""}, {""}, {""}}},
    {"CaretAtLineStartsInMultiLine", "^b", "a\nb", {}, {{"b"}}},
    {"CaretAtTextStartOnly", "^b", "a\nb", {.multi_line = false}, {}},
    {"NoMatch", "<dl>", "<dt>", {}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RegexObject, MatchRules, ::testing::ValuesIn(match_cases),
                         [](const ::testing::TestParamInfo<MatchCase>& param) {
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
    RegexObject re;
    ASSERT_TRUE(re.create(site::listing_pattern(site), gbk(listing_entry(4021, "星河旧梦"))));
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

struct PathologicalCase {
    const char* name;
    int repeats;
    int lines;
};

class PathologicalLines : public ::testing::TestWithParam<PathologicalCase> {};

// However much a line costs the engine, the novels before and after it are found.
TEST_P(PathologicalLines, HideNoNovelOfThePage) {
    const PathologicalCase& c = GetParam();
    std::string page = gbk(listing_entry(4020, "月下独酌"));
    for (int i = 0; i < c.lines; ++i) page += lorevane::testing::pathological_line(site, c.repeats);
    page += gbk(listing_entry(4021, "星河旧梦"));
    RegexObject re;
    ASSERT_TRUE(re.create(site::listing_pattern(site), page));
    ASSERT_EQ(re.match_count(), 2);
    EXPECT_EQ(re.submatch_text(1, 2), "4020.html");
    EXPECT_EQ(re.submatch_text(1, 3), gbk("月下独酌"));
    EXPECT_EQ(re.submatch_text(2, 2), "4021.html");
    EXPECT_EQ(re.submatch_text(2, 3), gbk("星河旧梦"));
    EXPECT_EQ(re.submatch_text(2, 9), "2023-05-01 12:00");
}

// From cheap to far beyond what the engine may spend on one start position.
const PathologicalCase pathological_cases[] = {
    {"TenRepeats", 10, 1},
    {"TwentyRepeats", 20, 1},
    {"SeventyFourRepeats", 74, 1},
    {"SeventyFiveRepeats", 75, 1},
    {"SeventyFiveRepeatsOnFiveLines", 75, 5},
};

INSTANTIATE_TEST_SUITE_P(RegexObject, PathologicalLines, ::testing::ValuesIn(pathological_cases),
                         [](const ::testing::TestParamInfo<PathologicalCase>& param) {
                             return std::string(param.param.name);
                         });

struct HostileCase {
    const char* name;
    lorevane::testing::HostileShape shape;
    // The title of the second match: the novel after the hostile part, or the last unfinished
    // entry, whose synopsis the pattern runs on to the end of that novel.
    const char* second_title;
};

class HostileShapes : public ::testing::TestWithParam<HostileCase> {};

// A hostile MiB between novels hides none of the novels after it but the one the pattern itself
// takes into an unfinished entry.
TEST_P(HostileShapes, HideNoNovelAfterThem) {
    const HostileCase& c = GetParam();
    const std::string page = gbk(listing_entry(4020, "月下独酌")) +
                             lorevane::testing::hostile_text(site, c.shape, 1024 * 1024) +
                             gbk(listing_entry(4021, "星河旧梦")) +
                             gbk(listing_entry(4022, "北方的雪"));
    RegexObject re;
    ASSERT_TRUE(re.create(site::listing_pattern(site), page));
    ASSERT_EQ(re.match_count(), 3);
    EXPECT_EQ(re.submatch_text(1, 2), "4020.html");
    EXPECT_EQ(re.submatch_text(2, 3), gbk(c.second_title));
    EXPECT_EQ(re.submatch_text(3, 2), "4022.html");
    EXPECT_EQ(re.submatch_text(3, 3), gbk("北方的雪"));
    EXPECT_EQ(re.submatch_text(3, 9), "2023-05-01 12:00");
}

const HostileCase hostile_cases[] = {
    {"LongLines", lorevane::testing::HostileShape::long_lines, "星河旧梦"},
    {"ShortLines", lorevane::testing::HostileShape::short_lines, "星河旧梦"},
    {"UnfinishedEntries", lorevane::testing::HostileShape::unfinished_entries, "半部书"},
};

INSTANTIATE_TEST_SUITE_P(RegexObject, HostileShapes, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                             return std::string(param.param.name);
                         });

// A window's program lets its messages run while a long page is matched, and a close ends the
// match: the object then holds nothing, as after a failed create.
TEST(RegexObject, KeepGoingIsAskedWhileAHostilePageIsMatchedAndItsNoEndsTheMatch) {
    const std::string page =
        lorevane::testing::hostile_text(site, lorevane::testing::HostileShape::unfinished_entries,
                                        8 * 1024 * 1024) +
        gbk(listing_entry(4021, "星河旧梦")) + gbk(listing_entry(4022, "北方的雪"));
    const std::string pattern = site::listing_pattern(site);
    RegexObject re;
    int asked = 0;
    re.set_keep_going([&asked] {
        ++asked;
        return true;
    });
    ASSERT_TRUE(re.create(pattern, page));
    EXPECT_GE(asked, 2);
    ASSERT_GE(re.match_count(), 1);
    EXPECT_EQ(re.submatch_text(re.match_count(), 2), "4022.html");

    asked = 0;
    re.set_keep_going([&asked] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(re.create(pattern, page));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.match_text(1), "");
    EXPECT_EQ(re.submatch_count(), 0);
    EXPECT_EQ(re.replace("-"), "");

    // A page matched in less than the interval is never interrupted.
    EXPECT_TRUE(re.create(pattern, gbk(listing_entry(4021, "星河旧梦"))));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(re.match_count(), 1);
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

// Catastrophic backtracking at one start position gives that position up, instead of running
// for hours, and the search goes on after it. Items that set options for the whole pattern stay
// at its start when the search looks for the position it gave up on.
TEST(RegexObject, CatastrophicStartPositionIsSkipped) {
    const std::string subject = "ok " + std::string(40, 'a') + "! ok";
    for (const char* pattern :
         {"ok|(\\w+\\s?)+$", "(*NO_AUTO_POSSESS)(*LIMIT_MATCH=900000)ok|(\\w+\\s?)+$"}) {
        SCOPED_TRACE(pattern);
        RegexObject re;
        ASSERT_TRUE(re.create(pattern, subject));
        ASSERT_EQ(re.match_count(), 2);
        EXPECT_EQ(re.match_text(1), "ok");
        EXPECT_EQ(re.match_text(2), "ok");
        EXPECT_EQ(re.replace("-"), "");
    }
}

// Each character is one match, so every character boundary is mapped back to its GBK offset:
// double-byte characters, the one-byte euro sign (three bytes in UTF-8), a pair and single bytes
// that GBK does not define, and ASCII runs long enough to be copied in blocks.
TEST(RegexObject, EveryCharacterBoundaryMapsBackToItsBytes) {
    const std::vector<std::vector<std::string>> pieces = {
        {"a"},         {gbk("中")},
        {"\x80"},      {"\xFF"},
        {"\x81", "<"}, {"\xA1\x40"},
        {gbk("《")},   {"\n"},
        {gbk("·")},    {"0", "1", "2", "3", "4", "5", "6", "7", "8"}};
    std::string subject;
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < 300; ++i) {
        for (const std::string& character : pieces[i * 7 % pieces.size()]) {
            subject += character;
            characters.push_back(character);
        }
    }
    RegexObject re;
    ASSERT_TRUE(re.create("[\\s\\S]", subject));
    ASSERT_EQ(re.match_count(), static_cast<int>(characters.size()));
    for (int m = 1; m <= re.match_count(); ++m) {
        ASSERT_EQ(re.match_text(m), characters[m - 1]) << "match " << m;
    }
}

// The table the build made gives every GBK code as iconv converts it when the program runs:
// the euro sign, and each lead and trail byte pair, defined or not ("?").
TEST(Utf8Subject, EveryGbkCodeIsWhatIconvMakesOfIt) {
    std::vector<std::string> codes = {"\x80"};
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    int differ = 0;
    for (const std::string& code : codes) {
        const std::string converted = text::to_utf8(code);
        const std::string expected = converted.size() >= 2 ? converted : "?";
        if (pattern::Utf8Subject(code).text() != expected && ++differ <= 5)
            ADD_FAILURE() << "GBK " << ::testing::PrintToString(code) << " became "
                          << ::testing::PrintToString(
                                 std::string(pattern::Utf8Subject(code).text()));
    }
    EXPECT_EQ(differ, 0);
}

// A long subject is converted a MiB at a time: characters on either side of the first piece's end
// map back to their bytes, whether ASCII copied in blocks or a double-byte character lies across
// the end.
TEST(RegexObject, MatchesAcrossTheEndOfAConvertedPiece) {
    constexpr std::size_t piece = 1024 * 1024;
    const std::string tail = gbk("甲乙丙<b>一二</b>");
    const std::string zhong = gbk("中");
    for (const bool ascii : {true, false}) {
        for (std::size_t shift = 0; shift < 12; ++shift) {
            const std::size_t length = piece - 6 + shift;
            std::string subject;
            if (ascii) {
                subject.assign(length, 'a');
            } else {
                subject.assign(length % 2, 'x');
                while (subject.size() < length) subject += zhong;
            }
            subject += tail;
            RegexObject re;
            ASSERT_TRUE(re.create("(...)<b>(.)(.)</b>", subject));
            ASSERT_EQ(re.match_count(), 1) << ascii << " " << shift;
            EXPECT_EQ(re.match_text(1), tail) << ascii << " " << shift;
            EXPECT_EQ(re.submatch_text(1, 1), gbk("甲乙丙")) << ascii << " " << shift;
            EXPECT_EQ(re.submatch_text(1, 3), gbk("二")) << ascii << " " << shift;
        }
    }
}

// Whichever allocation fails inside create or replace, the call fails quietly and the object
// stays usable.
TEST(RegexObject, RunningOutOfMemoryFailsQuietly) {
    const std::string pattern = gbk("<b>(.*?)</b>\\s*");
    const std::string subject = gbk("<b>一</b> <b>二</b> <b>三</b>");
    bool completed = false;
    for (long allowed = 0; !completed && allowed < 1000; ++allowed) {
        RegexObject re;
        ASSERT_TRUE(re.create("(x)", "x"));
        bool created = false;
        bool refused = false;
        {
            const MemoryShortage shortage(allowed);
            created = re.create(pattern, subject);
            refused = shortage.refused();
        }
        if (refused) {
            EXPECT_FALSE(created) << allowed;
            EXPECT_EQ(re.match_count(), 0) << allowed;
            EXPECT_EQ(re.submatch_text(1, 1), "") << allowed;
            EXPECT_EQ(re.replace("-"), "") << allowed;
        }
        ASSERT_TRUE(re.create(pattern, subject)) << allowed;
        ASSERT_EQ(re.match_count(), 3) << allowed;
        std::string replaced;
        bool replace_refused = false;
        {
            const MemoryShortage shortage(allowed);
            replaced = re.replace("-");
            replace_refused = shortage.refused();
        }
        EXPECT_EQ(replaced, replace_refused ? "" : "---") << allowed;
        completed = !refused && !replace_refused;
        EXPECT_EQ(re.submatch_text(3, 1), gbk("三")) << allowed;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace lorevane::pattern
