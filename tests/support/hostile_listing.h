#pragma once

#include <cstddef>
#include <string>

// Listing text that makes the listing pattern costly, for the tests and the benchmark of the
// matching.
namespace lorevane::testing {

// One GBK line: a novel's opening on the site, then the separators of a title line `repeats`
// times with nothing between them, then a line feed; the pattern backtracks catastrophically
// over it. With 74 repeats and a site address of 21 characters it is 945 bytes long.
std::string pathological_line(const std::string& site_base_url, int repeats);

// One novel of a listing page, in GBK, that opens the listing pattern and never closes it: its
// synopsis starts and nothing ends it. The pattern looks for the end through everything that
// follows, and the first novel after a run of these is read as the end of the last of them.
std::string unfinished_entry(const std::string& site_base_url, int id);

// The hostile shapes of a page: long pathological lines, short ones, unfinished entries.
enum class HostileShape { long_lines, short_lines, unfinished_entries };

// GBK text of at least `bytes` bytes in the given shape, to stand before a page's real novels.
std::string hostile_text(const std::string& site_base_url, HostileShape shape, std::size_t bytes);

}  // namespace lorevane::testing
