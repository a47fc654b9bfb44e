#pragma once

#include <string>
#include <string_view>

// Pieces of a local file name that come from outside: a novel's title, an address's extension.
namespace lorevane::download {

// The GBK text with every "/", "\", control character and ".." turned into "_", so that it
// names one entry inside a folder and never leaves it.
std::string safe_name_part(std::string_view gbk);

// The extension of a web address: the last segment of its path (query and fragment left out)
// from its last "." on, the dot included; empty text when that segment has no dot.
std::string address_extension(std::string_view address);

}  // namespace lorevane::download
