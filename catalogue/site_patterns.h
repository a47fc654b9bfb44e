#pragma once

#include <string>

// The patterns that take the site's pages apart, each written once. Texts are GBK.
namespace lorevane::catalogue {

// The pair of download links of a novel's download page; group 1 is the first line's address,
// group 2 the second's.
std::string download_link_pattern();

}  // namespace lorevane::catalogue
