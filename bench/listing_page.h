#pragma once

#include <string>

// Listing pages of made-up novels for the benchmarks, shaped like the site's real ones.
namespace lorevane::bench {

// A listing page in GBK on `site` (scheme and host): head, `units` novels each followed by the
// recommendation lists and ad slots that sit between novels on a real page, pagination, foot.
// 15 novels make a page of about 65 KB; 240 make about 1 MB.
std::string listing_page(const std::string& site, int units);

}  // namespace lorevane::bench
