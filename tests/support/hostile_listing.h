#pragma once

#include <string>

// Listing text on which the listing pattern backtracks catastrophically, for the tests and the
// benchmark of the matching.
namespace lorevane::testing {

// One GBK line: a novel's opening on the site, then the separators of a title line `repeats`
// times with nothing between them, then a line feed. With 74 repeats and a site address of 21
// characters it is 945 bytes long.
std::string pathological_line(const std::string& site_base_url, int repeats);

}  // namespace lorevane::testing
