#pragma once

#include <string_view>

// Layout names of the main window's controls that the catalogue reads and writes.
namespace lorevane::catalogue::controls {

inline constexpr std::string_view list_view = "超级列表框1";
inline constexpr std::string_view category = "组合框_小说类别";
inline constexpr std::string_view page = "组合框_获取页码";
inline constexpr std::string_view keyword = "编辑框_搜索";
inline constexpr std::string_view search_kind = "组合框_搜索自定义";
inline constexpr std::string_view picture = "图片框1";
inline constexpr std::string_view title = "编辑框_小说书名";
inline constexpr std::string_view synopsis = "编辑框_简介";
inline constexpr std::string_view author = "编辑框_作者";

}  // namespace lorevane::catalogue::controls
