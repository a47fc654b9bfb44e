#pragma once

#include <string_view>

#include "demo/site_pages.h"

namespace lorevane::demo {

// The reply to a GET (or HEAD) of `target`, the request target as it arrived, query and
// percent escapes included. Anything the site does not know gets the 404 page; no input is
// refused any other way. "/releases" is the maker's version page, which lists
// `offered_version` too when it is not empty.
Reply answer(std::string_view base_url, std::string_view target,
             std::string_view offered_version = {});

}  // namespace lorevane::demo
