#pragma once

#include <optional>
#include <string_view>

#include "demo/site_pages.h"

namespace lorevane::demo {

// The reply to a GET (or HEAD) of `target`, the request target as it arrived, query and
// percent escapes included. Anything the site does not know gets the 404 page; no input is
// refused any other way. "/releases" is the maker's version page, which lists
// `offered_version` too when it is not empty. Listing pages come in `listing_markup`; the pages
// show the novels as they are while the archives are in `edition`.
Reply answer(std::string_view base_url, std::string_view target,
             std::string_view offered_version = {},
             ListingMarkup listing_markup = ListingMarkup::current, int edition = 1);

// The reply to a GET (or HEAD) of a novel's archive in its `edition`, `range` being the
// request's Range value and `if_range` its If-Range value (each empty when it has none): the
// whole archive, one range of it (206 with Content-Range), or 416 for a range that starts past
// its end. A range the site cannot read, or one whose If-Range is not the archive's ETag, gets
// the whole archive. Nothing when `target`, percent escapes decoded, is no archive address.
std::optional<Reply> archive_answer(std::string_view target, std::string_view range,
                                    std::string_view if_range = {}, int edition = 1);

}  // namespace lorevane::demo
