#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history.h"
#include "site/novel.h"

// The download history in lorevane-cli: the history the window shares, the records of the
// command's own downloads, the marks of the novels it lists, and the history command.
namespace lorevane::cli {

// The history at its place in the data folder; what it has to say about itself, when it opens
// and when a read or a write fails later, goes to standard error, as the command line's other
// messages do.
std::unique_ptr<history::History> open_history();

// The marks of a page of novels, read in one query.
using Marks = std::map<std::string, history::Mark>;
Marks page_marks(const history::History& history, const std::string& site_base_url,
                 const std::vector<site::Novel>& novels);

// The mark column's cell: "✓" for a complete download, "½" for a partial one, else empty.
std::string mark_symbol(const Marks& marks, const std::string& gbk_id);
// The JSON novel's "downloaded": "complete", "partial" or null.
nlohmann::json downloaded_value(const Marks& marks, const std::string& gbk_id);

// The records, newest first, as aligned columns (state, id, title, file, bytes of the full
// size, last time) and a count; or as a JSON array.
void print_history(const std::vector<history::Record>& records);
nlohmann::json history_json(const std::vector<history::Record>& records);

}  // namespace lorevane::cli
