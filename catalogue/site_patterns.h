#pragma once

#include <string>

// The patterns that take the site's pages apart, each written once. Texts are GBK.
namespace lorevane::catalogue {

// One entry of the maker's version page; group 1 is a released version number as text.
std::string version_pattern();

}  // namespace lorevane::catalogue
