#include "catalogue/site_patterns.h"

#include "text/gbk_text.h"

namespace lorevane::catalogue {

using text::gbk;

std::string listing_pattern(const std::string& base) {
    return gbk(R"re(<dl id="plist">\s+<dt><a href="()re") + base +
           gbk(R"re(/post/.*?)(.*?)">《(.*?)》(.*?)作者：(.*?)</a></dt>\s+<dd class="des">\s+【TXT大小】：(.*?)\n【内容简介】：([\s\S]*?)</dd>\s+<dd>[\s\S]*?发布者：[\s\S]*?" >(.*?)</a>&nbsp;&nbsp;&nbsp;时间：(.*?)<)re");
}

}  // namespace lorevane::catalogue
