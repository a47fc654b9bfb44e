/*
 * Builds GBK listing text that makes the listing pattern backtrack heavily: either lines that
 * repeat a title line's separators, or novels whose synopsis never ends. Pieces are appended until
 * they reach a requested size.
 */
#include "support/hostile_listing.h"

#include "text/gbk_text.h"

namespace lorevane::testing {

std::string pathological_line(const std::string& site_base_url, int repeats) {
    std::string line = "<dl id=\"plist\"> <dt><a href=\"" + site_base_url + "/post/";
    for (int i = 0; i < repeats; ++i) line += "\">《》作者：";
    return text::gbk(line + "\n");
}

std::string unfinished_entry(const std::string& site_base_url, int id) {
    return text::gbk("<dl id=\"plist\">\n<dt><a href=\"" + site_base_url + "/post/" +
                     std::to_string(id) +
                     "\">《半部书》作者：某人</a></dt>\n<dd class=\"des\">\n【TXT大小】：1 MB\n"
                     "【内容简介】：未完\n");
}

std::string hostile_text(const std::string& site_base_url, HostileShape shape, std::size_t bytes) {
    // A short line costs the engine nearly as much as a long one, and a page holds many more.
    const int repeats = shape == HostileShape::short_lines ? 20 : 74;
    std::string text;
    // Whole pieces are appended, so the text can pass `bytes` by less than one piece. Ids count
    // from 1, so each unfinished novel gets its own address.
    for (int id = 1; text.size() < bytes; ++id) {
        text += shape == HostileShape::unfinished_entries
                    ? unfinished_entry(site_base_url, id)
                    : pathological_line(site_base_url, repeats);
    }
    return text;
}

}  // namespace lorevane::testing
