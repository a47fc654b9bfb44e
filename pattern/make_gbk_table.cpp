// make_gbk_table: prints the C++ definition of pattern::gbk_table, read from iconv, for the
// build to compile into the pattern library.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "gbk_table.h"
#include "text/charset_converter.h"

namespace lorevane::pattern {
namespace {

// The one character that `utf8`, iconv's output for one GBK code, holds; 0 when it holds
// anything else.
char16_t code_of(std::string_view utf8) {
    const auto unit = [&utf8](std::size_t i) { return static_cast<char16_t>(utf8[i] & 0x3F); };
    const auto lead = utf8.empty() ? 0 : static_cast<unsigned char>(utf8[0]);
    // Only two- and three-byte forms: an ASCII value would make an overlong form.
    if (utf8.size() == 2 && lead >= 0xC2 && lead < 0xE0) {
        return static_cast<char16_t>((lead & 0x1F) << 6 | unit(1));
    }
    if (utf8.size() == 3 && lead >= 0xE0 && lead < 0xF0) {
        return static_cast<char16_t>((lead & 0x0F) << 12 | unit(1) << 6 | unit(2));
    }
    return 0;
}

// Every code goes through iconv in one call, each on a line of its own. An undefined pair
// becomes "?" and its line is then no one character.
GbkTable build_table() {
    std::string codes = "\x80\n";
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            codes += static_cast<char>(lead);
            codes += static_cast<char>(trail);
            codes += '\n';
        }
    }
    std::string out;
    text::CharsetConverter("UTF-8", "GBK").convert(codes, out, [](std::string_view rest) {
        // A refused code spans its line up to the line's end.
        return std::min(rest.find('\n'), rest.size());
    });
    GbkTable table;
    std::size_t at = 0;
    const auto next_code = [&out, &at] {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const char16_t code = code_of(std::string_view(out).substr(at, end - at));
        at = end + 1;
        return code;
    };
    table.single_80 = next_code();
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            table.double_byte[(lead << 8 | trail) - 0x8000] = next_code();
        }
    }
    return table;
}

}  // namespace
}  // namespace lorevane::pattern

int main() {
    using lorevane::pattern::GbkTable;
    static const GbkTable table = lorevane::pattern::build_table();
    std::printf(
        "// Made by make_gbk_table from iconv's GBK when the program was built.\n"
        "#include \"pattern/gbk_table.h\"\n\n"
        "namespace lorevane::pattern {\n\n"
        "const GbkTable gbk_table = {\n    {{");
    for (std::size_t i = 0; i < table.double_byte.size(); ++i) {
        const char* separator = i == 0 ? "\n        " : i % 12 == 0 ? ",\n        " : ", ";
        std::printf("%s0x%04X", separator, static_cast<unsigned>(table.double_byte[i]));
    }
    std::printf("}},\n    0x%04X};\n\n}  // namespace lorevane::pattern\n",
                static_cast<unsigned>(table.single_80));
    return std::ferror(stdout) != 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
