#pragma once

#include <string>

// The patterns that read the novel site's pages. The site's base address goes into them as it
// stands: its dots match any character.
namespace lorevane::catalogue {

// One novel of a category listing page. Groups: 1 link prefix (up to and including "/post/"),
// 2 link suffix, 3 title, 4 the text between the title and the author (not used), 5 author,
// 6 size, 7 synopsis, 8 publisher, 9 time.
std::string listing_pattern(const std::string& base);

}  // namespace lorevane::catalogue
