#include "support/hostile_listing.h"

#include "text/gbk_text.h"

namespace lorevane::testing {

std::string pathological_line(const std::string& site_base_url, int repeats) {
    std::string line = "<dl id=\"plist\"> <dt><a href=\"" + site_base_url + "/post/";
    for (int i = 0; i < repeats; ++i) line += "\">《》作者：";
    return text::gbk(line + "\n");
}

}  // namespace lorevane::testing
