/*
 * Checks the header text helpers on small CRLF header blocks. capitalize_header_names uppercases
 * the first letter of each dash-separated part of every name and leaves the rest of the name and
 * the value as they are. It drops blank lines, lines without a colon and the final CRLF.
 * capitalize_first touches only a leading ASCII letter.
 */
#include "net/header_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lorevane::net {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// "-a" becomes "-A": a letter right after a dash is raised even at the start of a name.
TEST(HeaderTextTest, CapitalizeHeaderNames) {
    const TextCase cases[] = {
        {"user-agent: x\r\na line without colon", "User-Agent: x"},
        {"content-TYPE: a", "Content-TYPE: a"},
        {"x-requested-with: b", "X-Requested-With: b"},
        {"ACCEPT-language: zh-cn", "ACCEPT-Language: zh-cn"},
        {"Host: a\r\nAccept: b\r\n", "Host: a\r\nAccept: b"},
        {"host: a:b c\r\n\r\ncookie:x=1", "Host: a:b c\r\nCookie:x=1"},
        {"x-: 1\r\n-a: 2", "X-: 1\r\n-A: 2"},
        {"", ""},
        {"\r\n\r\nno colon\r\n", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(capitalize_header_names(c.input), c.expected) << c.input;
    }
}

TEST(HeaderTextTest, CapitalizeFirst) {
    const TextCase cases[] = {
        {"", ""},
        {"abc", "Abc"},
        {"Abc", "Abc"},
        {"1a", "1a"},
        {"z", "Z"},
        {"\x81"
         "a",
         "\x81"
         "a"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(capitalize_first(c.input), c.expected) << c.input;
}

TEST(HeaderTextTest, HeaderValue) {
    struct Case {
        std::string block;
        std::string expected;
    };
    // Only the first row yields a value, the first of two Connection lines; a lowercase name, a
    // longer name and "Connection:x" give nothing.
    const Case cases[] = {
        {"Host: a\r\nConnection: keep-alive\r\nConnection: close", "keep-alive"},
        {"Proxy-Connection: keep-alive", ""},
        {"Connection:x\r\nConnection: close", ""},
        {"connection: close", ""},
        {"Host: a", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(header_value(c.block, "Connection"), c.expected) << c.block;
}

}  // namespace
}  // namespace lorevane::net
