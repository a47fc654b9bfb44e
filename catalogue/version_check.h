#pragma once

#include <string>

#include "site/reader.h"
#include "ui/window_operations.h"

namespace lorevane::catalogue {

// Reads the version page at `update_page_url`; when it lists a version newer than
// `program_version`, asks whether to open the page and opens it on OK. An empty page (a failed
// fetch) tells the user to check the network connection; a page that lists no version shows
// nothing. Pending window messages run after each version read from the page.
void version_check(ui::WindowOperations& ops, const site::Reader& reader,
                   const std::string& update_page_url, double program_version);

}  // namespace lorevane::catalogue
