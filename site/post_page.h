#pragma once

#include <optional>
#include <string>

#include "site/keep_going.h"

namespace lorevane::site {

// The address of the cover picture on a novel's post page (GBK), as the page writes it: from
// its first cover shape, else from its second; none when the page shows no cover.
std::optional<std::string> parse_cover_address(const std::string& page,
                                               const KeepGoing& keep_going = {});

}  // namespace lorevane::site
