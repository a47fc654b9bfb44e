#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history.h"
#include "site/novel.h"

// A page of novels as list and search print it: each with its download mark from the history.
namespace lorevane::cli {

// The marks of a page of novels, read in one query.
using Marks = std::map<std::string, history::Mark>;
Marks page_marks(const history::History& history, const std::string& site_base_url,
                 const std::vector<site::Novel>& novels);

// The mark column's cell: "✓" for a complete download, "½" for a partial one, else empty.
std::string mark_symbol(const Marks& marks, const std::string& gbk_id);

// The novels as a JSON array, each with "downloaded": "complete", "partial" or null.
nlohmann::json novels_json(const std::vector<site::Novel>& novels, const Marks& marks);

// The novels as aligned columns after their marks, each followed by its synopsis, indented.
void print_novels(const std::vector<site::Novel>& novels, const Marks& marks);

}  // namespace lorevane::cli
