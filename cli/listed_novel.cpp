/*
 * Looks up one novel's current listing by searching the site for its title alone and keeping the
 * result whose id matches; the search is cut short once a stop signal arrives.
 */
#include "listed_novel.h"

#include "site/search_results.h"
#include "stop_signal.h"

namespace lorevane::cli {

std::optional<site::Novel> listed_novel(const site::Reader& reader, const std::string& gbk_title,
                                        const std::string& gbk_id) {
    // An empty title sends no search at all.
    if (gbk_title.empty()) return std::nullopt;
    const site::Search search =
        reader.search(gbk_title, site::title_only, [] { return stop_signal() == 0; });
    for (const site::Novel& novel : search.novels) {
        if (novel.id == gbk_id) return novel;
    }
    return std::nullopt;
}

}  // namespace lorevane::cli
