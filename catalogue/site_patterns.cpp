#include "catalogue/site_patterns.h"

#include "text/gbk_text.h"

namespace lorevane::catalogue {

std::string download_link_pattern() {
    return text::gbk(
        R"re(<span class="downfile"><a href="(.*?)" target="_blank">线路一</a></span><span class="downfile"><a href="(.*?)" target="_blank">线路二</a>)re");
}

}  // namespace lorevane::catalogue
