/*
 * Turns history marks into list marks: page_marks gathers the novels' ids, asks the history once,
 * and novel_mark classes each mark found as partial, update or complete.
 */
#include "novels/novel_mark.h"

#include <map>

#include "history/record_status.h"

namespace lorevane::novels {

NovelMark novel_mark(const history::Mark& mark, const site::Novel& listed) {
    NovelMark made;
    made.path = mark.path;
    made.recorded_time = mark.listing_time;
    made.recorded_size = mark.listing_size;
    // Any state but complete counts as partial, whatever the listing now shows, and only this case
    // copies the percent.
    if (mark.state != history::State::complete) {
        made.kind = MarkKind::partial;
        made.percent = mark.percent;
    } else if (history::listing_changed(mark.listing_time, mark.listing_size, listed.time,
                                        listed.size)) {
        made.kind = MarkKind::update;
    } else {
        made.kind = MarkKind::complete;
    }
    return made;
}

std::vector<NovelMark> page_marks(const history::History& history, const std::string& site,
                                  const std::vector<site::Novel>& novels) {
    std::vector<std::string> ids;
    ids.reserve(novels.size());
    for (const site::Novel& novel : novels) ids.push_back(novel.id);
    std::vector<NovelMark> marks(novels.size());
    // An empty page makes no query, and a novel the history does not hold keeps the default mark
    // of kind none.
    if (ids.empty()) return marks;
    const std::map<std::string, history::Mark> found = history.marks(site, ids);
    for (std::size_t i = 0; i < novels.size(); ++i) {
        const auto mark = found.find(novels[i].id);
        if (mark != found.end()) marks[i] = novel_mark(mark->second, novels[i]);
    }
    return marks;
}

}  // namespace lorevane::novels
