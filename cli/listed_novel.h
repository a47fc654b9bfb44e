#pragma once

#include <optional>
#include <string>

#include "site/novel.h"
#include "site/reader.h"

namespace lorevane::cli {

// The novel `gbk_id` as the site lists it now (its time, size and author among the rest), found
// among the results of a search of `gbk_title`: the command line knows a novel by its id and its
// archive's title, not by its category. None when the search does not find it or the site
// cannot be read; a download goes on without what the listing would have told.
std::optional<site::Novel> listed_novel(const site::Reader& reader, const std::string& gbk_title,
                                        const std::string& gbk_id);

}  // namespace lorevane::cli
