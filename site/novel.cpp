#include "site/novel.h"

#include "text/gbk_text.h"
#include "text/markup_text.h"

namespace lorevane::site {

std::string post_page_address(const Novel& novel) {
    return novel.link_prefix + novel.id;
}

std::string synopsis_text(const Novel& novel) {
    return text::markup_as_text(
        text::remove_blanks(text::replace_all(novel.synopsis, "&nbsp;", "")));
}

}  // namespace lorevane::site
