/*
 * Measures UTF-8 text in terminal cells and pads it into columns. display_width decodes each
 * sequence from its lead byte and counts two cells for the wide ranges and one otherwise. padded
 * and AlignedColumns build on it: measure keeps a running maximum width per column, and line pads
 * each cell from those maxima. aligned_rows runs both passes over rows it holds in memory.
 */
#include "terminal_text.h"

#include <algorithm>

namespace lorevane::cli {

namespace {

// The East Asian Wide and Fullwidth ranges that novel listings use: Hangul Jamo, CJK radicals to
// Yi, Hangul syllables, CJK compatibility, vertical and small forms, full-width forms, and the
// supplementary ideographic planes.
bool wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 中, bytes E4 B8 AD, is 3 bytes long, decodes to 0x4E2D
        // and counts 2 cells.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1Fu)
                     : length == 3 ? (lead & 0x0Fu)
                                   : (lead & 0x07u);
        // A sequence cut short by the end of the text decodes from the bytes there are; i then
        // passes the end and the loop stops.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        width += wide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t used = display_width(text);
    if (used < width) out.append(width - used, ' ');
    return out;
}

std::vector<std::string> aligned_rows(const std::vector<std::vector<std::string>>& rows) {
    AlignedColumns columns;
    for (const auto& row : rows) columns.measure(row);
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(columns.line(row));
    return lines;
}

void AlignedColumns::measure(const std::vector<std::string>& row) {
    if (widths_.size() < row.size()) widths_.resize(row.size());
    for (std::size_t c = 0; c < row.size(); ++c)
        widths_[c] = std::max(widths_[c], display_width(row[c]));
}

std::string AlignedColumns::line(const std::vector<std::string>& row) const {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const std::size_t width = c < widths_.size() ? widths_[c] : 0;
        // The last cell is left unpadded so lines carry no trailing blanks; with a widest cell of
        // 4, "ab" gets 4 blanks after it.
        line += c + 1 < row.size() ? padded(row[c], width + 2) : row[c];
    }
    return line;
}

}  // namespace lorevane::cli
