/*
 * Builds the GBK regex whose first group captures each version number on the version page.
 */
#include "catalogue/site_patterns.h"

#include "text/gbk_text.h"

namespace lorevane::catalogue {

std::string version_pattern() {
    return text::gbk(
        R"re(<div class="sdm_download_title">版本号：(.*?)</div></div><div style="clear:both;"></div>)re");
}

}  // namespace lorevane::catalogue
