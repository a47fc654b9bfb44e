#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/session.h"
#include "ui/window_operations.h"

namespace lorevane::app {

// A listed version counts as newer only when it exceeds the program's by more than this.
inline constexpr double newer_version_threshold = 0.0000001;

// The largest of the listed versions when it is newer than `program_version`; none when the
// list is empty or nothing in it is newer.
std::optional<double> newer_version(const std::vector<double>& listed, double program_version);

// Reads the version page at `update_page_url` through `session`; when it lists a newer version,
// asks whether to open the page and opens it on OK. An empty page (a failed fetch) tells the user
// to check the network connection; a page that lists no version shows nothing.
void version_check(ui::WindowOperations& ops, net::Session& session,
                   const std::string& update_page_url, double program_version);

}  // namespace lorevane::app
