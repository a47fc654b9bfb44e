#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// How the reader lays out a book: kept between runs as one setting of the history.
namespace lorevane::app {

struct ReaderTheme {
    std::string_view name;
    unsigned background;  // 0xRRGGBB
    unsigned foreground;
};

inline constexpr std::array<ReaderTheme, 4> reader_themes = {{
    {"白", 0xFFFFFF, 0x1A1A1A},
    {"米黄", 0xF5ECD7, 0x3B3021},
    {"护眼绿", 0xCCE8CF, 0x1F2D20},
    {"夜间", 0x1C1C1E, 0xA8A8A8},
}};

struct ReaderSettings {
    static constexpr int min_size = 12;
    static constexpr int max_size = 48;
    static constexpr int min_line_spacing = 100;  // percent of the line's height
    static constexpr int max_line_spacing = 300;
    static constexpr int max_paragraph_spacing = 48;  // pixels
    static constexpr int max_margin = 200;            // pixels

    std::string font_family;  // UTF-8; empty: the program's font
    int size = 18;
    int line_spacing = 160;
    int paragraph_spacing = 8;
    int margin = 32;
    int theme = 0;  // into reader_themes
    bool scrolling = false;

    // Every value brought within its bounds.
    ReaderSettings bounded() const;
    bool operator==(const ReaderSettings&) const = default;
};

// The name the settings are kept under, and their text there.
inline constexpr std::string_view reader_setting_name = "reader";
std::string reader_settings_text(const ReaderSettings& settings);
// None when `text` is not such a text; values out of bounds are brought within them.
std::optional<ReaderSettings> reader_settings_from_text(std::string_view text);

}  // namespace lorevane::app
