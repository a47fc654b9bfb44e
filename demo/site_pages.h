#pragma once

#include <string>
#include <string_view>

#include "demo/site_catalogue.h"
#include "program_version.h"

// The demo site's pages, in the markup that the program's patterns read. `base_url` is the
// site's scheme and host as clients address it ("http://127.0.0.1:8790"); every link on a page
// is absolute and starts with it.
namespace lorevane::demo {

struct Reply {
    int status = 200;
    std::string content_type;
    std::string body;           // the bytes on the wire, already in the page's charset
    std::string content_range;  // sent as Content-Range unless empty
    std::string etag;           // sent as ETag unless empty
};

// The markup of the listing pages: the site's own, or as a site that changed it would serve
// them, each novel in a list the program's listing pattern no longer finds. Search results keep
// the site's own either way.
enum class ListingMarkup { current, changed };

Reply home_page(std::string_view base_url);
// `page` counts from 1 and must lie within the category's pages. Listings, results and post
// pages show each novel as it is while the archives are in `edition` (see in_edition).
Reply listing_page(std::string_view base_url, const Category& category, int page,
                   ListingMarkup markup = ListingMarkup::current, int edition = 1);
Reply post_page(std::string_view base_url, const Novel& novel, int edition = 1);
// Results page `page` (from 1) of the site's search for `keyword` (UTF-8). A page past the
// last one lists nothing.
Reply search_page(std::string_view base_url, std::string_view keyword, int page, int edition = 1);
Reply not_found_page(std::string_view base_url);

// The novel's download page: the two download links side by side ("线路一", "线路二"), or the
// first alone for the novel kept for that case.
Reply download_page(std::string_view base_url, const Novel& novel);
// Where the novel's archive lies on the site: "/files/<id>/<title>.zip", or under "/mirror/"
// for the second link. The title stands as it is, "/" and ".." included.
std::string archive_path(const Novel& novel, bool mirror = false);
// The versions the maker's version page lists, newest first; none is newer than the program.
inline constexpr std::string_view released_versions[] = {program_version_text, "1.06", "1.05",
                                                         "1.0"};
// The maker's version page in the markup of the program's version pattern: the released
// versions, and `offered_version` above them unless it is empty.
Reply releases_page(std::string_view offered_version);

}  // namespace lorevane::demo
