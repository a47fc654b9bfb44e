#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "books/text_encoding.h"
#include "text/charset_converter.h"

// The encoding of a book's text decided from the whole of it, each case a small text made here.
namespace lorevane::books {
namespace {

// `utf8` in the charset `to`, as iconv writes it.
std::string encoded(std::string_view utf8, const char* to) {
    std::string out;
    text::CharsetConverter(to, "UTF-8").convert(utf8, out, text::CharsetConverter::one_byte);
    return out;
}

const std::string simplified =
    "第一章 风起云涌\n他走进了这座城市，看见街上来来往往的人群，心里不免有些激动。\n"
    "“你是从哪里来的？”老人问道。\n他笑了笑，没有回答，只是抬头望着远处的山峰。\n";
const std::string traditional =
    "第一章 風起雲湧\n他走進了這座城市，看見街上來來往往的人群，心裡不免有些激動。\n"
    "「你是從哪裡來的？」老人問道。\n他笑了笑，沒有回答，只是抬頭望著遠處的山峰。\n";

TEST(BooksTextEncoding, EachTextIsReadInTheEncodingItIsIn) {
    const std::string ascii_then_chinese = std::string(6000, 'a') + "\n" + simplified;
    // One line without a byte of ASCII: no zero byte in its UTF-16 but those of 一 (4E00).
    const std::string no_ascii =
        "第一章　风起云涌　他走进了这座城市，看见街上来来往往的人群，"
        "心里不免有些激动。“你是从哪里来的？”老人问道。";
    // 𠀀 takes four bytes in GB18030; U+E000 is a user-defined code (AAA1).
    const std::string rare_characters = simplified + "𠀀\xEE\x80\x80\n";
    // Over a megabyte in GBK or Big5: long texts are tallied on two threads.
    std::string long_simplified;
    std::string long_traditional;
    for (int i = 0; i < 8000; ++i) {
        long_simplified += simplified;
        long_traditional += traditional;
    }
    const struct {
        const char* name;
        std::string bytes;
        std::string text;  // what it decodes to
        Encoding encoding;
        EncodingEvidence evidence;
    } cases[] = {
        {"UTF-8", simplified, simplified, Encoding::utf8, EncodingEvidence::valid_utf8},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + simplified, simplified, Encoding::utf8,
         EncodingEvidence::byte_order_mark},
        {"UTF-16LE with a mark", encoded("\xEF\xBB\xBF" + simplified, "UTF-16LE"), simplified,
         Encoding::utf16le, EncodingEvidence::byte_order_mark},
        {"UTF-16BE with a mark", encoded("\xEF\xBB\xBF" + simplified, "UTF-16BE"), simplified,
         Encoding::utf16be, EncodingEvidence::byte_order_mark},
        {"UTF-16LE", encoded(simplified, "UTF-16LE"), simplified, Encoding::utf16le,
         EncodingEvidence::zero_bytes},
        {"UTF-16BE", encoded(simplified, "UTF-16BE"), simplified, Encoding::utf16be,
         EncodingEvidence::zero_bytes},
        // Its first character is LF, 0A 00: a mark of neither kind.
        {"UTF-16LE from a line feed", encoded("\n" + simplified, "UTF-16LE"), "\n" + simplified,
         Encoding::utf16le, EncodingEvidence::zero_bytes},
        {"UTF-16BE from a line feed", encoded("\n" + simplified, "UTF-16BE"), "\n" + simplified,
         Encoding::utf16be, EncodingEvidence::zero_bytes},
        {"UTF-16LE without ASCII", encoded(no_ascii, "UTF-16LE"), no_ascii, Encoding::utf16le,
         EncodingEvidence::high_bytes},
        {"UTF-16BE without ASCII", encoded(no_ascii, "UTF-16BE"), no_ascii, Encoding::utf16be,
         EncodingEvidence::high_bytes},
        {"GBK without ASCII", encoded(no_ascii, "GBK"), no_ascii, Encoding::gb18030,
         EncodingEvidence::statistics},
        {"GBK", encoded(simplified, "GBK"), simplified, Encoding::gb18030,
         EncodingEvidence::statistics},
        {"GB18030 with four-byte and user-defined codes", encoded(rare_characters, "GB18030"),
         rare_characters, Encoding::gb18030, EncodingEvidence::statistics},
        {"Big5", encoded(traditional, "BIG5"), traditional, Encoding::big5,
         EncodingEvidence::statistics},
        {"GBK over a megabyte", encoded(long_simplified, "GBK"), long_simplified, Encoding::gb18030,
         EncodingEvidence::statistics},
        {"Big5 over a megabyte", encoded(long_traditional, "BIG5"), long_traditional,
         Encoding::big5, EncodingEvidence::statistics},
        {"ASCII, then GBK after the first kilobytes", encoded(ascii_then_chinese, "GBK"),
         ascii_then_chinese, Encoding::gb18030, EncodingEvidence::statistics},
        {"twelve bytes of GBK", encoded("第一章 开始\n", "GBK"), "第一章 开始\n", Encoding::gb18030,
         EncodingEvidence::statistics},
        {"CR LF and a lone CR", "a\r\nb\rc\n", "a\nb\nc\n", Encoding::utf8,
         EncodingEvidence::valid_utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "twelve bytes of GBK") {
            ASSERT_EQ(c.bytes.size(), 12u);
        }
        const DecodedText decoded = decode_text(c.bytes);
        EXPECT_EQ(encoding_name(decoded.encoding), std::string(encoding_name(c.encoding)));
        EXPECT_EQ(static_cast<int>(decoded.evidence), static_cast<int>(c.evidence));
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.replaced, 0u);
    }
}

// Bytes that do not decode are each one U+FFFD, counted; the rest of the text survives.
TEST(BooksTextEncoding, BytesThatDoNotDecodeAreReplacedAndCounted) {
    const std::string gbk = encoded("第一章", "GBK");
    const struct {
        const char* name;
        std::string bytes;
        std::optional<Encoding> chosen;
        std::size_t replaced;
        const char* text;
    } cases[] = {
        {"GB text cut in a character", gbk + "ab\xB5", std::nullopt, 1, "第一章ab\xEF\xBF\xBD"},
        {"a lone 0x80 in GB text", gbk + "\x80" + "ab", std::nullopt, 1,
         "第一章\xEF\xBF\xBD"
         "ab"},
        // B5 and DA start no character, D2 BB is U+04BB, D5 lacks its second byte, C2 ends the
        // text.
        {"GB text read as UTF-8", "x" + gbk, Encoding::utf8, 4, nullptr},
        {"UTF-16 of an odd length", std::string("a\0b\0c", 5), Encoding::utf16le, 1,
         "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = decode_text(c.bytes, c.chosen);
        EXPECT_EQ(decoded.replaced, c.replaced);
        if (c.text != nullptr) {
            EXPECT_EQ(decoded.text, c.text);
        }
        if (c.chosen) {
            EXPECT_EQ(decoded.evidence, EncodingEvidence::override);
        }
    }
}

TEST(BooksTextEncoding, TheUserNamesAnEncodingInAnyLetterCase) {
    EXPECT_EQ(encoding_from_name("utf-8"), Encoding::utf8);
    EXPECT_EQ(encoding_from_name("GB18030"), Encoding::gb18030);
    EXPECT_EQ(encoding_from_name("gbk"), Encoding::gb18030);
    EXPECT_EQ(encoding_from_name("big5"), Encoding::big5);
    EXPECT_EQ(encoding_from_name("UTF-16le"), Encoding::utf16le);
    EXPECT_EQ(encoding_from_name("utf-16be"), Encoding::utf16be);
    EXPECT_EQ(encoding_from_name("latin1"), std::nullopt);
}

}  // namespace
}  // namespace lorevane::books
