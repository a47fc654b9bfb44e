/*
 * Builds each novel's archive from its id alone, so the same novel always gives the same bytes.
 * The id decides the chapter heading shape, the text encoding, the archive format and whether the
 * text is split. novel_text assembles the UTF-8 text from the catalogue fields and a fixed pool of
 * sentences. encoded_text converts that text to the chosen encoding. novel_archive names the
 * members, dates them from the novel's time, and hands them to stored_zip or seven_zip.
 */
#include "demo/novel_archive.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "demo/cover_files.h"
#include "demo/seven_zip.h"
#include "demo/stored_zip.h"
#include "text/charset_converter.h"
#include "text/gbk_text.h"

namespace lorevane::demo {
namespace {

using std::string_view_literals::operator""sv;

// Paragraphs and subtitles index this pool modulo its size, so it can grow or shrink without going
// out of range.
constexpr std::array sentences = {
    "天色渐暗，街角的灯一盏接一盏地亮了起来。"sv,
    "他把那封信又读了一遍，终于下定了决心。"sv,
    "远处传来一阵急促的脚步声，所有人都屏住了呼吸。"sv,
    "谁也没有想到，这一次的相遇会改变之后的一切。"sv,
    "风从山口吹过来，带着一股潮湿的泥土气味。"sv,
    "她笑了笑，没有回答，只是把茶杯轻轻推了过去。"sv,
    "旧账本上的最后一行字，墨迹还没有完全干透。"sv,
};

// The same in traditional characters, for the novels stored in Big5.
constexpr std::array traditional_sentences = {
    "天色漸暗，街角的燈一盞接一盞地亮了起來。"sv,
    "他把那封信又讀了一遍，終於下定了決心。"sv,
    "遠處傳來一陣急促的腳步聲，所有人都屏住了呼吸。"sv,
    "誰也沒有想到，這一次的相遇會改變之後的一切。"sv,
    "風從山口吹過來，帶著一股潮濕的泥土氣味。"sv,
    "她笑了笑，沒有回答，只是把茶杯輕輕推了過去。"sv,
    "舊賬本上的最後一行字，墨跡還沒有完全乾透。"sv,
};

constexpr std::string_view crlf = "\r\n";

// How the novel's chapters are headed, by its id.
enum class Shape {
    arabic,      // 第12章
    chinese,     // a preface, then 第十二章 and a subtitle
    volumes,     // 第一卷 over each ten chapters, 第十二章 counted on across them
    full_width,  // 第１２章, and for a few novels a contents list at the top
};

// The enumerators' order is the mapping from id % 4: 230007 % 4 = 3 gives full_width.
Shape shape_of(const Novel& novel) {
    return static_cast<Shape>(novel.id % 4);
}

bool has_contents_list(const Novel& novel) {
    // For example 230007 (230007 % 40 = 7), whose 32 chapters (12 + 230007 % 97 = 12 + 20) are
    // listed before the text.
    return shape_of(novel) == Shape::full_width && novel.id % 40 == 7;
}

std::string full_width_number(int n) {
    std::string out;
    for (const char digit : std::to_string(n)) {
        // U+FF10 to U+FF19: EF BC 90 to EF BC 99.
        out += "\xEF\xBC";
        out += static_cast<char>(0x90 + (digit - '0'));
    }
    return out;
}

// The subtitle is the first six bytes of a pool sentence, which are two characters in UTF-8,
// chosen by chapter % 7: chapter 12 takes sentence 5. Big5 novels draw from the traditional pool.
std::string heading(const Novel& novel, int chapter) {
    const auto& words =
        text_encoding(novel) == TextEncoding::big5 ? traditional_sentences : sentences;
    switch (shape_of(novel)) {
        case Shape::arabic:
            return "第" + std::to_string(chapter) + "章";
        case Shape::chinese:
        case Shape::volumes:
            return "第" + chinese_number(chapter) + "章 " +
                   std::string(
                       words.at(static_cast<std::size_t>(chapter) % words.size()).substr(0, 6));
        case Shape::full_width:
            return "第" + full_width_number(chapter) + "章";
    }
    return {};
}

// Eight paragraphs, each indented by two ideographic spaces and made of six consecutive pool
// sentences, starting at chapter * 7 + paragraph * 3 and wrapping modulo the pool.
std::string paragraphs(int chapter, bool traditional) {
    const auto& from = traditional ? traditional_sentences : sentences;
    std::string text;
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        text += "\u3000\u3000";
        for (int n = 0; n < 6; ++n) {
            const auto pick = static_cast<std::size_t>(chapter * 7 + paragraph * 3 + n);
            text += from.at(pick % from.size());
        }
        text += crlf;
    }
    return text;
}

}  // namespace

// Each nonzero digit gets its place unit, working from the left. Zeros after output become one 零
// before the next nonzero digit, and trailing zeros vanish: 105 gives 一百, then a pending zero,
// then 零五; 110 gives 一百一十. Zero or a negative number gives 零.
std::string chinese_number(int n) {
    static constexpr std::array<std::string_view, 10> digits = {"零", "一", "二", "三", "四",
                                                                "五", "六", "七", "八", "九"};
    static constexpr std::array<std::string_view, 4> units = {"", "十", "百", "千"};
    if (n <= 0) return std::string(digits[0]);
    const std::string decimal = std::to_string(n);
    std::string out;
    bool zero_pending = false;
    for (std::size_t i = 0; i < decimal.size(); ++i) {
        const int digit = decimal[i] - '0';
        const std::size_t unit = decimal.size() - 1 - i;
        if (digit == 0) {
            zero_pending = !out.empty();
            continue;
        }
        if (zero_pending) out += digits[0];
        zero_pending = false;
        // 十二, not 一十二.
        if (!(digit == 1 && unit == 1 && out.empty()))
            out += digits[static_cast<std::size_t>(digit)];
        if (unit < units.size()) out += units[unit];
    }
    return out;
}

TextEncoding text_encoding(const Novel& novel) {
    static constexpr std::array<TextEncoding, 6> by_id = {
        TextEncoding::gbk,  TextEncoding::gb18030, TextEncoding::utf8_bom,
        TextEncoding::utf8, TextEncoding::utf16le, TextEncoding::big5,
    };
    // Consecutive ids cycle through all six encodings; 230016, divisible by 6, is GBK.
    return by_id.at(static_cast<std::size_t>(novel.id % 6));
}

ArchiveFormat archive_format(const Novel& novel) {
    // 230016 % 19 = 2, so it is a 7z.
    return novel.id % 19 == 2 ? ArchiveFormat::seven_zip : ArchiveFormat::zip;
}

std::string_view archive_extension(const Novel& novel) {
    return archive_format(novel) == ArchiveFormat::seven_zip ? ".7z" : ".zip";
}

bool has_two_texts_and_a_cover(const Novel& novel) {
    return novel.id % 50 == 13;
}

std::string novel_text(const Novel& novel) {
    const bool traditional = text_encoding(novel) == TextEncoding::big5;
    std::string text;
    // Big5 holds no simplified characters: such a novel's text has none of the catalogue's words.
    if (!traditional) {
        std::string synopsis = text::replace_all(novel.synopsis, "&nbsp;", "");
        synopsis = text::replace_all(synopsis, "<br />\n", std::string(crlf));
        text =
            "《" + novel.title + "》\r\n作者：" + novel.author + "\r\n\r\n" + synopsis + "\r\n\r\n";
    }
    // GB18030's four-byte codes and a user-defined one, which GBK does not hold.
    if (text_encoding(novel) == TextEncoding::gb18030) text += "𠀀𠀁\xEE\x80\x80\r\n\r\n";
    // Gives 12 to 108 chapters. novel_archive repeats this formula to find its split point, so the
    // two must change together.
    const int chapters = 12 + novel.id % 97;
    if (has_contents_list(novel)) {
        text += "目录\r\n";
        for (int chapter = 1; chapter <= chapters; ++chapter)
            text += heading(novel, chapter) + "\r\n";
        text += crlf;
    }
    if (shape_of(novel) == Shape::chinese)
        text += "序言\r\n\r\n" + paragraphs(0, traditional) + "\r\n";
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        if (shape_of(novel) == Shape::volumes && chapter % 10 == 1)
            text += "第" + chinese_number(chapter / 10 + 1) + "卷\r\n\r\n";
        text += heading(novel, chapter) + "\r\n\r\n" + paragraphs(chapter, traditional) + "\r\n";
    }
    return text;
}

// Only UTF-16LE and marked UTF-8 get a prefix; the GB and Big5 results are the converter's output
// as it stands.
std::string encoded_text(std::string_view utf8, TextEncoding encoding) {
    const auto convert = [utf8](const char* to) {
        std::string out;
        text::CharsetConverter(to, "UTF-8").convert(utf8, out, text::CharsetConverter::one_byte);
        return out;
    };
    switch (encoding) {
        case TextEncoding::utf8:
            return std::string(utf8);
        case TextEncoding::utf8_bom:
            return "\xEF\xBB\xBF" + std::string(utf8);
        case TextEncoding::gbk:
            return convert("GBK");
        case TextEncoding::gb18030:
            return convert("GB18030");
        case TextEncoding::utf16le:
            return "\xFF\xFE" + convert("UTF-16LE");
        case TextEncoding::big5:
            return convert("BIG5");
    }
    return {};
}

std::string novel_archive(const Novel& novel, int edition) {
    // Slashes are replaced first, then double dots: "../旧城/..往事" becomes "__旧城__往事".
    std::string name = text::replace_all(novel.title, "/", "_");
    name = text::replace_all(name, "..", "_");
    int year = 2024;
    int month = 1;
    int day = 1;
    // A field that sscanf cannot read keeps its default of 2024, 1 or 1.
    std::sscanf(novel.time.c_str(), "%d-%d-%d", &year, &month, &day);
    // The revision note leads the text, so that every byte after it moves.
    std::string content = novel_text(novel);
    if (edition > 1) content = "（第" + std::to_string(edition) + "版修订）\r\n" + content;
    const TextEncoding encoding = text_encoding(novel);
    std::vector<ZipMember> members;
    // The split point is the heading of chapter (12 + id % 97) / 2 + 1. rfind takes its last
    // occurrence, so a contents-list line above the text is not chosen, and the second file begins
    // at that heading.
    if (!has_two_texts_and_a_cover(novel)) {
        members.push_back({name + ".txt", encoded_text(content, encoding)});
    } else {
        // Two volumes' files, cut at the heading of the chapter halfway, and the cover.
        const std::size_t half =
            content.rfind(heading(novel, (12 + novel.id % 97) / 2 + 1) + "\r\n");
        members = {{name + "（上）.txt", encoded_text(content.substr(0, half), encoding)},
                   {name + "（下）.txt", encoded_text(content.substr(half), encoding)},
                   {"cover.jpg", std::string(embedded_file("cover-0.jpg"))}};
    }
    if (archive_format(novel) == ArchiveFormat::seven_zip)
        return seven_zip(members, year, month, day);
    return stored_zip(members, year, month, day);
}

}  // namespace lorevane::demo
