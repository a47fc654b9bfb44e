#pragma once

#include <string>
#include <string_view>

// Pieces of a local file name that come from outside: a novel's title, an address's extension.
namespace lorevane::download {

// The GBK text with every "/", "\", control character, ".." and byte from 0x81 up that does
// not start a double-byte character turned into "_", so that it names one entry inside a
// folder and never leaves it.
std::string safe_name_part(std::string_view gbk);

// The name of a download's file: the title followed by the extension, each made safe. When
// that leaves no name of an entry inside the folder (empty text, "." or ".."), `fallback` (the
// novel's id) stands in for the title, and "_" when that fails too.
std::string download_file_name(std::string_view title, std::string_view extension,
                               std::string_view fallback);

// The extension of a web address: the last segment of its path (query and fragment left out)
// from its last "." on, the dot included; empty text when that segment has no dot.
std::string address_extension(std::string_view address);

}  // namespace lorevane::download
