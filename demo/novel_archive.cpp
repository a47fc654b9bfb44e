#include "demo/novel_archive.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "demo/stored_zip.h"
#include "text/gbk_text.h"

namespace lorevane::demo {
namespace {

using std::string_view_literals::operator""sv;

constexpr std::array sentences = {
    "天色渐暗，街角的灯一盏接一盏地亮了起来。"sv,
    "他把那封信又读了一遍，终于下定了决心。"sv,
    "远处传来一阵急促的脚步声，所有人都屏住了呼吸。"sv,
    "谁也没有想到，这一次的相遇会改变之后的一切。"sv,
    "风从山口吹过来，带着一股潮湿的泥土气味。"sv,
    "她笑了笑，没有回答，只是把茶杯轻轻推了过去。"sv,
    "旧账本上的最后一行字，墨迹还没有完全干透。"sv,
};

}  // namespace

std::string novel_text(const Novel& novel) {
    std::string synopsis = text::replace_all(novel.synopsis, "&nbsp;", "");
    synopsis = text::replace_all(synopsis, "<br />\n", "\r\n");
    std::string text =
        "《" + novel.title + "》\r\n作者：" + novel.author + "\r\n\r\n" + synopsis + "\r\n\r\n";
    const int chapters = 12 + novel.id % 97;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        text += "第" + std::to_string(chapter) + "章\r\n\r\n";
        for (int paragraph = 0; paragraph < 8; ++paragraph) {
            text += "\u3000\u3000";
            for (int n = 0; n < 6; ++n) {
                const auto pick = static_cast<std::size_t>(chapter * 7 + paragraph * 3 + n);
                text += sentences.at(pick % sentences.size());
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

std::string novel_archive(const Novel& novel, int edition) {
    std::string name = text::replace_all(novel.title, "/", "_");
    name = text::replace_all(name, "..", "_");
    int year = 2024;
    int month = 1;
    int day = 1;
    std::sscanf(novel.time.c_str(), "%d-%d-%d", &year, &month, &day);
    // The revision note leads the text, so that every byte after it moves.
    std::string content = novel_text(novel);
    if (edition > 1) content = "（第" + std::to_string(edition) + "版修订）\r\n" + content;
    return stored_zip(name + ".txt", content, year, month, day);
}

}  // namespace lorevane::demo
