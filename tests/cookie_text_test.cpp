#include "net/cookie_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorevane::net {
namespace {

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
        {"a=1; b=2; a=3; c=4", "c=5; b=deleted", "c=5; a=1", "c=5;b=deleted"},
        {"x=9", "x=1;x=1;y=2", "x=1; y=2", "x=1;x=1;y=2"},
        {"flag; a=1; A=2", "flag", "flag; a=1; A=2", "flag"},
        {"a=deleted; b=1", "", "b=1", ""},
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

}  // namespace
}  // namespace lorevane::net
