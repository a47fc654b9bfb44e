#include "download/safe_file_name.h"

#include "text/gbk_text.h"

namespace lorevane::download {

std::string safe_name_part(std::string_view gbk) {
    std::string safe;
    safe.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        // The second byte of a double-byte character may be a "\" (0x5C); it is kept.
        if (i + 1 < gbk.size() && text::is_gbk_pair(byte, static_cast<unsigned char>(gbk[i + 1]))) {
            safe += gbk[i];
            safe += gbk[++i];
            continue;
        }
        const bool unsafe =
            byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || byte >= 0x81;
        safe += unsafe ? '_' : gbk[i];
    }
    // Left to right, as a fresh search from the start after each replacement would find them.
    for (std::size_t dots = safe.find(".."); dots != std::string::npos;
         dots = safe.find("..", dots + 2)) {
        safe.replace(dots, 2, "__");
    }
    return safe;
}

std::string download_file_name(std::string_view title, std::string_view extension,
                               std::string_view fallback) {
    const std::string safe_extension = safe_name_part(extension);
    for (const std::string_view stem : {title, fallback}) {
        std::string name = safe_name_part(stem) + safe_extension;
        if (!name.empty() && name != "." && name != "..") return name;
    }
    return "_" + safe_extension;
}

std::string address_extension(std::string_view address) {
    std::size_t start = address.find("//");
    start = start == std::string_view::npos ? 0 : start + 2;
    std::string_view path = address.substr(start);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    // Without a "/" what is left is the host: there is no path and no extension.
    if (slash == std::string_view::npos) return {};
    const std::string_view segment = path.substr(slash + 1);
    const std::size_t dot = segment.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(segment.substr(dot));
}

}  // namespace lorevane::download
