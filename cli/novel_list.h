#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "novels/novel_mark.h"
#include "site/novel.h"

// A page of novels as list and search print it: each with its download mark from the history.
namespace lorevane::cli {

// The marks of a page of novels, in their order, read in one query.
using Marks = std::vector<novels::NovelMark>;

// The mark column's cell: "✓" for a complete download, "↑" for one whose novel the site lists
// with another time or size now, "½" for a partial one, else empty.
std::string mark_symbol(const novels::NovelMark& mark);

// The novels as a JSON array, each with "downloaded": "complete", "partial" or null, and
// "update": whether the site lists a complete download's novel with another time or size now.
nlohmann::json novels_json(const std::vector<site::Novel>& novels, const Marks& marks);

// The novels as aligned columns after their marks, each followed by its synopsis, indented.
void print_novels(const std::vector<site::Novel>& novels, const Marks& marks);

}  // namespace lorevane::cli
