/*
 * Turns reader settings into one tab-separated line and back, and keeps each value within its
 * bounds. reader_settings_from_text accepts exactly seven fields: the family, then six whole
 * numbers. It passes the result through bounded, so a kept line whose numbers are out of range
 * still gives usable settings.
 */
#include "app/reader_settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace lorevane::app {
namespace {

std::optional<int> number(std::string_view text) {
    int value = 0;
    // The whole field must be one decimal int: "18 " and "" fail, while "-4" parses and is later
    // raised to its bound by bounded.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

ReaderSettings ReaderSettings::bounded() const {
    ReaderSettings settings = *this;
    settings.size = std::clamp(size, min_size, max_size);
    settings.line_spacing = std::clamp(line_spacing, min_line_spacing, max_line_spacing);
    settings.paragraph_spacing = std::clamp(paragraph_spacing, 0, max_paragraph_spacing);
    settings.margin = std::clamp(margin, 0, max_margin);
    // The theme is clamped into reader_themes' indices; with four themes, 9 becomes 3 and -1
    // becomes 0.
    settings.theme = std::clamp(theme, 0, static_cast<int>(reader_themes.size()) - 1);
    return settings;
}

// Tab-separated: the family, which holds no tab, then the numbers.
std::string reader_settings_text(const ReaderSettings& settings) {
    std::string text = settings.font_family;
    for (const int value : {settings.size, settings.line_spacing, settings.paragraph_spacing,
                            settings.margin, settings.theme, settings.scrolling ? 1 : 0}) {
        text += '\t';
        text += std::to_string(value);
    }
    return text;
}

std::optional<ReaderSettings> reader_settings_from_text(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        // Each field runs to the next tab. When no tab is left, the npos-based count takes the
        // rest of the text, so an empty text gives one empty field and fails the count of seven.
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() != 7) return std::nullopt;
    std::vector<int> numbers;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::optional<int> value = number(fields[i]);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
    }
    ReaderSettings settings;
    settings.font_family = std::string(fields[0]);
    settings.size = numbers[0];
    settings.line_spacing = numbers[1];
    settings.paragraph_spacing = numbers[2];
    settings.margin = numbers[3];
    settings.theme = numbers[4];
    // Any non-zero number turns scrolling on.
    settings.scrolling = numbers[5] != 0;
    return settings.bounded();
}

}  // namespace lorevane::app
