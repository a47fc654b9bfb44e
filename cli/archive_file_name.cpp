/*
 * Derives a novel's title from its archive address. The query and fragment are cut off, the last
 * path segment is percent-decoded and its final extension is dropped, unless a given name replaces
 * all of it.
 */
#include "archive_file_name.h"

#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// The last segment of the address's path, percent-decoded.
std::string archive_segment(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return text::percent_decoded(path.substr(path.rfind('/') + 1));
}

}  // namespace

std::string archive_title(const std::string& address) {
    const std::string segment = archive_segment(address);
    const std::size_t dot = segment.rfind('.');
    // A dot at position 0 is kept, so ".txt" stays whole while "a.b.zip" becomes "a.b".
    return dot == std::string::npos || dot == 0 ? segment : segment.substr(0, dot);
}

std::string download_title(const std::string& address, const std::string& name) {
    return name.empty() ? archive_title(address) : text::to_gbk(name);
}

}  // namespace lorevane::cli
