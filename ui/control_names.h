#pragma once

#include <string_view>

// Layout names of the controls that the handlers read and write.
namespace lorevane::ui::download_controls {

inline constexpr std::string_view address = "编辑框_下载地址";
inline constexpr std::string_view folder = "编辑框_存放目录";
inline constexpr std::string_view browse = "超级按钮_浏览文件夹";
inline constexpr std::string_view progress = "多功能条_下载进度";
inline constexpr std::string_view download = "超级按钮_下载";

}  // namespace lorevane::ui::download_controls
