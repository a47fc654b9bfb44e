#include "archive_file_name.h"

#include "download/safe_file_name.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// The last segment of the address's path, percent-decoded.
std::string archive_segment(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return text::percent_decoded(path.substr(path.rfind('/') + 1));
}

}  // namespace

std::string archive_file_name(const std::string& address, const std::string& name,
                              const std::string& gbk_id) {
    if (!name.empty()) {
        return download::download_file_name(text::to_gbk(name),
                                            download::address_extension(address), gbk_id);
    }
    return download::download_file_name(archive_segment(address), "", gbk_id);
}

std::string archive_title(const std::string& address) {
    const std::string segment = archive_segment(address);
    const std::size_t dot = segment.rfind('.');
    return dot == std::string::npos || dot == 0 ? segment : segment.substr(0, dot);
}

}  // namespace lorevane::cli
