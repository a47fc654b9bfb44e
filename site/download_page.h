#pragma once

#include <string>

#include "site/keep_going.h"

namespace lorevane::site {

// The download page of the novel whose post number is `novel_id` (the novel's id as its row
// holds it, whatever it is).
std::string download_page_address(const std::string& site_base_url, const std::string& novel_id);

// The address of the first of the download page's two links; empty when the page does not hold
// the pair.
std::string parse_download_address(const std::string& page, const KeepGoing& keep_going = {});

}  // namespace lorevane::site
