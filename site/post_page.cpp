/*
 * Reads a post page's cover address with two patterns, trying the second only when the first
 * matched nothing.
 */
#include "site/post_page.h"

#include "pattern/regex_object.h"
#include "site/site_patterns.h"

namespace lorevane::site {

std::optional<std::string> parse_cover_address(const std::string& page,
                                               const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    regex.create(cover_pattern_1(), page);
    if (regex.match_count() == 0) regex.create(cover_pattern_2(), page);
    if (regex.match_count() == 0) return std::nullopt;
    // Group 1 of the first match is the address.
    return regex.submatch_text(1, 1);
}

}  // namespace lorevane::site
