#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "site/novel.h"

// What the download history says of a novel as a listing shows it, the same for the window's
// list and lorevane-cli: downloaded whole, downloaded in part, or downloaded whole while the site
// now lists the novel with another time or size.
namespace lorevane::novels {

enum class MarkKind { none, complete, partial, update };

struct NovelMark {
    MarkKind kind = MarkKind::none;
    std::string path;            // the file (GBK)
    std::optional<int> percent;  // a partial file's share of the full size, when that is known
    // What the listing showed when the download started (GBK).
    std::string recorded_time;
    std::string recorded_size;
    bool operator==(const NovelMark&) const = default;
};

// The mark of a history mark of the novel `listed`: an update for a complete download whose
// novel is listed now with another time or size (a field that either side does not know is not
// compared).
NovelMark novel_mark(const history::Mark& mark, const site::Novel& listed);

// The marks of `novels`, in their order, from one query of the history for `site`.
std::vector<NovelMark> page_marks(const history::History& history, const std::string& site,
                                  const std::vector<site::Novel>& novels);

}  // namespace lorevane::novels
