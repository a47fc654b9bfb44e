#include "net/cookie_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

TEST(CookieTextTest, TextBefore) {
    struct Case {
        std::string text;
        std::string marker;
        long from;
        bool ignore_case;
        std::string expected;
    };
    const Case cases[] = {
        {"name=value", "=", 1, false, "name"},
        {"abc", "x", 1, false, ""},
        {"=abc", "=", 1, false, ""},
        {"a;b;c", ";", 3, false, "a;b"},
        {"a;b;c", ";", 0, false, "a"},
        {"a;b;c", ";", -4, false, "a"},
        {"xYz", "y", 1, true, "x"},
        {"xYz", "y", 1, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_before(c.text, c.marker, c.from, c.ignore_case), c.expected) << c.text;
    }
}

TEST(CookieTextTest, TextBetween) {
    struct Case {
        std::string text;
        std::string start;
        std::string end;
        long from;
        std::string expected;
    };
    const std::string quote = text::gbk("#引号");
    const Case cases[] = {
        {"a\"b\"c", quote, quote, 1, "b"},
        {"href=\"x.htm\">", "href=" + quote, quote + ">", 1, "x.htm"},
        {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", 1, " a=1"},
        {"Set-Cookie: a=1", "Set-Cookie:", ";", 1, ""},
        {"a=1; path=/", "Set-Cookie:", ";", 1, ""},
        {"[];", "[", "]", 1, ""},
        {"[a][b]", "[", "]", 2, "b"},
        {"[a][b]", "[", "]", 0, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_between(c.text, c.start, c.end, c.from), c.expected) << c.text;
    }
    EXPECT_EQ(text_between("<A>x</a>", "<a>", "</A>", 1, true), "x");
}

TEST(CookieTextTest, MergeCookies) {
    struct Case {
        std::string old_cookies;
        std::string new_cookies;
        std::string merged;
        std::string new_after;
    };
    const Case cases[] = {
        {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
        {"x=1", "", "x=1", ""},
        {"", "y=2", "y=2", "y=2"},
        {"", "", "", ""},
        {"a=hello world", "", "a=helloworld", ""},
        {"", "a=1;a=1", "a=1", "a=1;a=1"},
        {"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
        {"a=1; a=2; b=3", "", "a=1; b=3", ""},
        {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"k=v", "\xA1\xA1m=n ", "m=n; k=v", "m=n"},
    };
    for (const Case& c : cases) {
        std::string old_cookies = c.old_cookies;
        std::string new_cookies = c.new_cookies;
        EXPECT_EQ(merge_cookies(old_cookies, new_cookies), c.merged) << c.old_cookies;
        EXPECT_EQ(old_cookies, c.merged) << c.old_cookies;
        EXPECT_EQ(new_cookies, c.new_after) << c.old_cookies;
    }
}

TEST(CookieTextTest, CookieNames) {
    EXPECT_EQ(cookie_name(" a =1"), "a");
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_EQ(cookie_name("a=b=c"), "a");
    EXPECT_EQ(cookie_name(""), "");

    const std::vector<std::string> items = {"a=1", " B=2"};
    EXPECT_TRUE(has_cookie_named(items, "B"));
    EXPECT_FALSE(has_cookie_named(items, "b"));
    EXPECT_FALSE(has_cookie_named({}, ""));
}

TEST(CookieTextTest, RemoveDuplicates) {
    struct Case {
        std::string text;
        std::string separator;
        std::string expected;
    };
    const Case cases[] = {
        {"a; b; a; c", "; ", "a; b; c"},
        {"a; A; a", "; ", "a; A"},
        {"", "; ", ""},
        {"abcabd", "", "abcd"},
        {text::gbk("中文中文a"), "", text::gbk("中文a")},
        {"\r\n\r\n\r", "", "\r\n\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove_duplicates(c.text, c.separator), c.expected) << c.text;
    }
}

TEST(CookieTextTest, SplitCharacters) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(split_characters(text::gbk("a中\r\nb")), (Pieces{"a", text::gbk("中"), "\r\n", "b"}));
    EXPECT_EQ(split_characters("a\x81"), (Pieces{"a", "\x81"}));
    EXPECT_EQ(split_characters("\r"), (Pieces{"\r"}));
    EXPECT_EQ(split_characters("\n\r"), (Pieces{"\n", "\r"}));
    EXPECT_EQ(split_characters(""), Pieces{});
}

TEST(CookieTextTest, FindMember) {
    const std::vector<std::string> list = {"a", "b", "a"};
    EXPECT_EQ(find_member(list, "a"), 1);
    EXPECT_EQ(find_member(list, "b"), 2);
    EXPECT_EQ(find_member(list, "A"), -1);
    EXPECT_EQ(find_member({}, ""), -1);
}

}  // namespace
}  // namespace lorevane::net
