/*
 * Turns every match of a novel pattern over a page into a Novel, reading each field from the
 * match's group that NovelGroups names.
 */
#include "site/matched_novel.h"

namespace lorevane::site {

std::vector<Novel> matched_novels(const std::string& pattern, const std::string& page,
                                  const NovelGroups& groups, const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    // Set before create, which runs the match that the keep_going may abandon.
    regex.set_keep_going(keep_going);
    regex.create(pattern, page);
    std::vector<Novel> novels;
    const int matches = regex.match_count();
    novels.reserve(static_cast<std::size_t>(matches));
    // Matches are numbered from 1, so the loop runs 1 to match_count; with no matches the vector
    // stays empty.
    for (int i = 1; i <= matches; ++i) {
        novels.push_back({.id = regex.submatch_text(i, groups.id),
                          .link_prefix = regex.submatch_text(i, groups.link_prefix),
                          .title = regex.submatch_text(i, groups.title),
                          .author = regex.submatch_text(i, groups.author),
                          .size = regex.submatch_text(i, groups.size),
                          .publisher = regex.submatch_text(i, groups.publisher),
                          .time = regex.submatch_text(i, groups.time),
                          .synopsis = regex.submatch_text(i, groups.synopsis)});
    }
    return novels;
}

}  // namespace lorevane::site
