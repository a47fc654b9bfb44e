#pragma once

#include <array>
#include <string_view>

namespace lorevane::site {

// The novel categories in the order of the category combo box: the name it shows (UTF-8) and
// the number of the category's listing address on the site.
struct Category {
    std::string_view name;
    int number;
};

inline constexpr std::array<Category, 7> categories = {{
    {"都市·娱乐", 23},
    {"武侠·仙侠", 25},
    {"奇幻·玄幻", 26},
    {"科幻·灵异", 27},
    {"历史·军事", 28},
    {"竞技·游戏", 29},
    {"二次元", 55},
}};

}  // namespace lorevane::site
