#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/keep_going.h"

namespace lorevane::site {

// A listed version counts as newer only when it exceeds the program's by more than this.
inline constexpr double newer_version_threshold = 0.0000001;

// The versions the version page lists, in page order, each read as a decimal number (an entry
// 1.10 is 1.1, and 1.0.8 reads as 1.0); an entry that is not a number counts as 0.
std::vector<double> parse_versions(const std::string& page, const KeepGoing& keep_going = {});

// The largest of the listed versions when it is newer than `program_version`; none when the
// list is empty or nothing in it is newer.
std::optional<double> newer_version(const std::vector<double>& listed, double program_version);

}  // namespace lorevane::site
