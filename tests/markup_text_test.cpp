/*
 * Tests three text helpers: markup_as_text turns line-break tags and character references in GBK
 * markup into plain text, declared_charset reads the charset that a meta tag in a page's head
 * names, and append_xml_text adds text to an XML document as character data. The markup cases are
 * written in UTF-8, turned into GBK for the call, and their results are turned back before they
 * are compared. The other two helpers take and give their strings as they are.
 */
#include "text/markup_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_text.h"

namespace lorevane::text {
namespace {

// One row of the table: a name for the failure trace, the markup to convert and the plain text
// expected back, both written in UTF-8.
struct Case {
    const char* name;
    std::string markup;  // UTF-8, turned into GBK
    std::string text;    // UTF-8
};

TEST(MarkupTextTest, LineBreakTagsAndCharacterReferencesBecomeText) {
    // References are decoded in a single pass, so "&amp;lt;" gives "&lt;" and not "<". A code
    // point with no GBK character, such as U+1F600, comes back as "?".
    const Case cases[] = {
        {"br", "甲<br>乙", "甲\n乙"},
        {"br closed", "甲<br/>乙", "甲\n乙"},
        {"br closed after a blank", "甲<br />乙", "甲\n乙"},
        {"br in capitals", "甲<BR>乙<Br />丙<bR/>丁", "甲\n乙\n丙\n丁"},
        {"br with its own line break", "甲<br />\n乙<br/>\r\n丙", "甲\n乙\n丙"},
        {"two br", "甲<br><br>乙", "甲\n\n乙"},
        {"other tags stay", "<b>甲</b><bra><br x>", "<b>甲</b><bra><br x>"},
        {"cut-off tag", "甲<br", "甲<br"},
        {"named references", "&amp;&lt;&gt;&quot;&#39;", "&<>\"'"},
        {"decimal reference", "&#20013;&#65;", "中A"},
        {"hex reference", "&#x4E2D;&#X4e2d;", "中中"},
        {"reference outside GBK", "&#x1F600;&#1234;", "??"},
        {"unknown references stay", "&nbsp;&copy;&AMP;&#;&#x;&#xZZ;",
         "&nbsp;&copy;&AMP;&#;&#x;&#xZZ;"},
        {"no character there", "&#0;&#xD800;&#x110000;&#123456789;",
         "&#0;&#xD800;&#x110000;&#123456789;"},
        {"reference without its semicolon", "&amp 甲 &#20013", "&amp 甲 &#20013"},
        {"decoded text is not decoded again", "&amp;lt;&lt;br&gt;", "&lt;<br>"},
        {"lone ampersand", "甲 & 乙 &", "甲 & 乙 &"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case's name on any failure, because the loop holds every case in
        // one test.
        EXPECT_EQ(to_utf8(markup_as_text(gbk(c.markup))), c.text);
    }
}

TEST(MarkupTextTest, SecondBytesOfCharactersAreNeverMarkup) {
    // "\x81\x62" ends in the letter b. A lead byte takes the next byte with it, as the text
    // rules step, so "\x81<" is one character.
    EXPECT_EQ(markup_as_text("<\x81\x62r>"), "<\x81\x62r>");
    // "\x81<" is taken as one character, so the first "<br>" is not a tag and stays as it is. Only
    // the second "<br>" becomes "\n".
    EXPECT_EQ(markup_as_text("\x81<br><br>"), "\x81<br>\n");
    // A lead byte at the very end has no second byte to take, and it is kept unchanged.
    EXPECT_EQ(markup_as_text("\x81"), "\x81");
}

// The charset a page's head declares, found as the old regular expression found it and also
// across line breaks, in any letter case, and never past the head.
TEST(DeclaredCharsetTest, TheHeadsMetaTagNamesIt) {
    // With 1100 blanks, a meta tag that starts after them is beyond the part of the page that is
    // read, while a name that starts before them is still found.
    const std::string far(1100, ' ');
    const struct {
        const char* what;
        std::string page;
        const char* charset;
    } cases[] = {
        {"html5", "<html><head><meta charset=\"utf-8\">", "utf-8"},
        {"http-equiv", "<META http-equiv=Content-Type content=\"text/html; CharSet=Big5\">",
         "Big5"},
        {"single quotes", "<meta charset='gb2312'>", "gb2312"},
        {"unquoted", "<meta charset=gbk>", "gbk"},
        {"over lines",
         "<meta\r\n http-equiv=\"Content-Type\"\n content=\"text/html;\r\n charset=utf-8\">",
         "utf-8"},
        {"an underscore and digits", "<meta charset=x_mac_chinesesimp2>", "x_mac_chinesesimp2"},
        {"no meta", "<html><body>charset=utf-8</body>", ""},
        {"no name", "<meta charset=>", ""},
        {"charset before meta", "charset=utf-8 <meta name=x>", ""},
        {"past the head", "<html>" + far + "<meta charset=utf-8>", ""},
        {"the name cut by the head's end", "<meta charset=utf-8" + far, "utf-8"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(declared_charset(c.page), c.charset) << c.what;
    }
    // The second argument limits how much of the page is read. Twelve bytes stop at "<meta
    // charse", so no name is found. Seventeen bytes stop after "big", and that cut-off name is
    // returned.
    EXPECT_EQ(declared_charset("<meta charset=big5>", 12), "");
    EXPECT_EQ(declared_charset("<meta charset=big5>", 17), "big");
}

// Text in an XML document: only the references every XML parser knows, and nothing XML 1.0
// forbids, whatever the text holds.
TEST(MarkupTextTest, TextBecomesXmlCharacterData) {
    // Each byte that does not begin valid UTF-8 gives its own U+FFFD, so "a\xE4\xB8" becomes "a"
    // followed by two U+FFFD.
    const struct {
        const char* what;
        std::string text;
        std::string xml;
    } cases[] = {
        {"markup characters", "a & b <i> \"c\" 'd'", "a &amp; b &lt;i&gt; &quot;c&quot; 'd'"},
        {"a reference is text", "&amp;&nbsp;", "&amp;amp;&amp;nbsp;"},
        {"tab and LF stay", "甲\t乙\n丙", "甲\t乙\n丙"},
        {"other controls go", std::string("a\0b\x01\x08\x0B\x0C\rc\x1F", 11), "abc"},
        {"DEL and C1 controls stay", "a\x7F\xC2\x85", "a\x7F\xC2\x85"},
        {"noncharacters U+FFFE and U+FFFF go", "甲\xEF\xBF\xBE乙\xEF\xBF\xBF", "甲乙"},
        {"U+FFFD and U+FFFC stay", "\xEF\xBF\xBD\xEF\xBF\xBC", "\xEF\xBF\xBD\xEF\xBF\xBC"},
        {"four bytes stay", "\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80"},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"a sequence cut short at the end", "a\xE4\xB8", "a\uFFFD\uFFFD"},
        {"a cut sequence before markup", "\xE4<", "\uFFFD&lt;"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // Starting from "<p>" checks that append_xml_text adds to the string and keeps what is
        // already there.
        std::string out = "<p>";
        append_xml_text(out, c.text);
        EXPECT_EQ(out, "<p>" + c.xml) << c.what;
    }
}

}  // namespace
}  // namespace lorevane::text
