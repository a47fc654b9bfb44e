/*
 * Builds a novel's download-page address from the site base and id, and reads the first link from
 * that page's text with the site's download-link pattern.
 */
#include "site/download_page.h"

#include "pattern/regex_object.h"
#include "site/site_patterns.h"

namespace lorevane::site {

std::string download_page_address(const std::string& site_base_url, const std::string& novel_id) {
    return site_base_url + "/download.php?id=" + novel_id;
}

std::string parse_download_address(const std::string& page, const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    regex.create(download_link_pattern(), page);
    return regex.submatch_text(1, 1);
}

}  // namespace lorevane::site
