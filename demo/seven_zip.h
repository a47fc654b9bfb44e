#pragma once

#include <string>
#include <vector>

#include "demo/stored_zip.h"

// A .7z archive, as some novels are served: written by libarchive with its default method, so
// that the site also serves a format that cannot be read forward and must be read whole.
namespace lorevane::demo {

// The archive's bytes: `members` in the order given, names UTF-8, dated `year`-`month`-`day`
// (noon, UTC). The same members give the same bytes on every call. Empty when libarchive cannot
// write it.
std::string seven_zip(const std::vector<ZipMember>& members, int year, int month, int day);

}  // namespace lorevane::demo
