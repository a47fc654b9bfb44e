/*
 * Derives a novel's post-page address and its synopsis as plain text.
 */
#include "site/novel.h"

#include "text/gbk_text.h"
#include "text/markup_text.h"

namespace lorevane::site {

std::string post_page_address(const Novel& novel) {
    return novel.link_prefix + novel.id;
}

std::string post_page_address(const std::string& site_base_url, const std::string& id) {
    Novel novel;
    novel.link_prefix = site_base_url + "/post/";
    novel.id = id;
    return post_page_address(novel);
}

std::string synopsis_text(const Novel& novel) {
    return text::markup_as_text(
        text::remove_blanks(text::replace_all(novel.synopsis, "&nbsp;", "")));
}

}  // namespace lorevane::site
