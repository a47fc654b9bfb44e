/*
 * Builds a made-up GBK listing page from a fixed phrase list. One Words generator, seeded with 7
 * and local to each call, feeds novel_block and filler_block in turn, so the same arguments always
 * give the same page. Changing the order or number of draws changes every later title, size and
 * date. The page is put together from the UTF-8 literals and converted to GBK only at the end.
 */
#include "listing_page.h"

#include <cstdint>

#include "text/gbk_text.h"

namespace lorevane::bench {
namespace {

// Made-up phrases for titles, names and synopses.
const char* const phrases[] = {
    "少年自山中来",       "一剑霜寒十四州", "城南旧事多",       "风起于青萍之末",
    "他在雨夜里醒来",     "灯火阑珊处",     "星河倒悬",         "故人不知归期",
    "江湖路远",           "长街尽头的书店", "她把信藏进了抽屉", "万里无云",
    "山海之间有座城",     "月下独酌",       "旧梦重温",         "一场没有尽头的旅程",
    "命运的齿轮开始转动", "师父留下的木匣", "北方的雪",         "南国的雨",
};
// Derived from the array, so added phrases are drawn without other changes (20 now).
constexpr int phrase_count = sizeof(phrases) / sizeof(phrases[0]);

class Words {
  public:
    std::string next() {
        // A linear congruential step that wraps modulo 2^32. The upper bits are used because the
        // low bits of such a generator repeat with short periods.
        state_ = state_ * 1103515245u + 12345u;
        return phrases[(state_ >> 16) % phrase_count];
    }
    int number(int below) {
        state_ = state_ * 1103515245u + 12345u;
        // Gives 0 to below - 1, so `below` must be positive. For example, 1 + number(9) gives
        // sizes of 1 to 9 MB.
        return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(below));
    }

  private:
    std::uint32_t state_ = 7;
};

std::string novel_block(const std::string& site, Words& words, int id) {
    std::string synopsis;
    // Four lines of eight phrases each. A phrase ends in "。" after the third and sixth, and in "，"
    // otherwise.
    for (int line = 0; line < 4; ++line) {
        synopsis += "&nbsp;&nbsp;&nbsp;&nbsp;";
        for (int i = 0; i < 8; ++i) synopsis += words.next() + (i % 3 == 2 ? "。" : "，");
        synopsis += "<br />\n";
    }
    const std::string title = words.next();
    // Odd ids are marked 全本. substr(0, 6) cuts bytes of the UTF-8 text, giving two characters. The
    // date digits give months 01–09 and days 10–18.
    return "<dl id=\"plist\">\n  <dt><a href=\"" + site + "/post/" + std::to_string(id) +
           ".html\">《" + title + "》(" + (id % 2 ? "全本" : "连载中") + ")作者：" +
           words.next().substr(0, 6) + "</a></dt>\n  <dd class=\"des\">\n【TXT大小】：" +
           std::to_string(1 + words.number(9)) + "." + std::to_string(words.number(99)) +
           " MB\n【内容简介】：" + synopsis + "</dd>\n  <dd><span class=\"l\">分类：<a href=\"" +
           site + "/sort/23\">都市·娱乐</a></span> <span>发布者：<a href=\"" + site + "/u/" +
           std::to_string(words.number(500)) + "\" >" + words.next().substr(0, 9) +
           "</a>&nbsp;&nbsp;&nbsp;时间：2023-0" + std::to_string(1 + words.number(9)) + "-1" +
           std::to_string(words.number(9)) + " 1" + std::to_string(words.number(9)) + ":3" +
           std::to_string(words.number(9)) + "</span></dd>\n</dl>\n";
}

// What sits between the novels of a real listing page: recommendation lists, ad slots.
std::string filler_block(const std::string& site, Words& words, int id) {
    std::string block = "<div class=\"side\">\n<h3>猜你喜欢</h3>\n<ul>\n";
    for (int i = 0; i < 21; ++i) {
        // Each link id is id * 100 + i, so unit 2 links to posts 200 to 220.
        block += "<li><span class=\"num\">" + std::to_string(i + 1) + "</span><a href=\"" + site +
                 "/post/" + std::to_string(id * 100 + i) + ".html\" title=\"" + words.next() +
                 "\" target=\"_blank\">" + words.next() + "</a> <em>" + words.next().substr(0, 6) +
                 "</em></li>\n";
    }
    block += "</ul>\n<script type=\"text/javascript\">var slot_" + std::to_string(id) +
             " = { w: 300, h: 250, id: 'side-" + std::to_string(id) +
             "' }; (window.ads = window.ads || []).push(slot_" + std::to_string(id) +
             ");</script>\n</div>\n";
    return block;
}

}  // namespace

std::string listing_page(const std::string& site, int units) {
    Words words;
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=gbk\" />\n<title>都市·娱乐 - 第1页</title>\n"
        "<link rel=\"stylesheet\" href=\"/static/style.css\" />\n</head>\n<body>\n"
        "<div id=\"nav\"><a href=\"/\">首页</a> <a href=\"/sort/23\">都市·娱乐</a> "
        "<a href=\"/sort/25\">武侠·仙侠</a> <a href=\"/sort/26\">奇幻·玄幻</a> "
        "<a href=\"/sort/27\">科幻·灵异</a> <a href=\"/sort/28\">历史·军事</a> "
        "<a href=\"/sort/29\">竞技·游戏</a> <a href=\"/sort/55\">二次元</a></div>\n"
        "<div id=\"list\">\n";
    for (int i = 0; i < units; ++i) {
        // Novels are numbered from 4000 and filler blocks from 0.
        page += novel_block(site, words, 4000 + i);
        page += filler_block(site, words, i);
    }
    page += "</div>\n<div class=\"pages\"><em>1/150</em> <a href=\"" + site +
            "/sort/23/page/2\">2</a>  <a href=\"" + site +
            "/sort/23/page/150\" title=\"尾页\">&gt;&gt;</a> </div>\n"
            "<div id=\"foot\">本站所有小说均来自网友上传，仅供交流。</div>\n</body>\n</html>\n";
    // The whole page is converted at once, matching the charset its meta element declares.
    return text::gbk(page);
}

}  // namespace lorevane::bench
