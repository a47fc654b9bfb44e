#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text laid out for a terminal.
namespace lorevane::cli {

// The cells `text` takes on a terminal: two for a wide East Asian character, one for any other.
std::size_t display_width(std::string_view text);

// `text` followed by blanks up to `width` cells (nothing added when it is as wide or wider).
std::string padded(std::string_view text, std::size_t width);

// The rows (a heading first, when there is one) as lines of aligned columns: every cell but the
// last padded to its column's widest cell and two blanks more.
std::vector<std::string> aligned_rows(const std::vector<std::vector<std::string>>& rows);

// The same lines for rows that come one at a time and are gone once printed: each row is
// measured on a first pass, and laid out on a second.
class AlignedColumns {
  public:
    void measure(const std::vector<std::string>& row);
    std::string line(const std::vector<std::string>& row) const;

  private:
    std::vector<std::size_t> widths_;
};

}  // namespace lorevane::cli
