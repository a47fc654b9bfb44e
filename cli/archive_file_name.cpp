#include "archive_file_name.h"

#include "download/safe_file_name.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

std::string archive_file_name(const std::string& address, const std::string& name,
                              const std::string& gbk_id) {
    if (!name.empty()) {
        return download::download_file_name(text::to_gbk(name),
                                            download::address_extension(address), gbk_id);
    }
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const std::string segment = path.substr(path.rfind('/') + 1);
    return download::download_file_name(text::percent_decoded(segment), "", gbk_id);
}

}  // namespace lorevane::cli
