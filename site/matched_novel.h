#pragma once

#include <string>
#include <vector>

#include "pattern/regex_object.h"
#include "site/keep_going.h"
#include "site/novel.h"

namespace lorevane::site {

// Where a pattern that reads novels keeps each field: its group numbers.
struct NovelGroups {
    int link_prefix, id, title, author, size, publisher, time, synopsis;
};

// Every match of `pattern` over `page` as a novel, in page order; none when the match was
// abandoned.
std::vector<Novel> matched_novels(const std::string& pattern, const std::string& page,
                                  const NovelGroups& groups, const KeepGoing& keep_going);

}  // namespace lorevane::site
