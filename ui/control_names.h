#pragma once

#include <string_view>

// The layout names of the windows' controls (UTF-8). The layout, the Qt windows, the handlers
// and the tests all name controls through these.
namespace lorevane::ui::main_controls {

inline constexpr std::string_view list_view = "超级列表框1";
inline constexpr std::string_view category_label = "标签2";
inline constexpr std::string_view category = "组合框_小说类别";
inline constexpr std::string_view page_label = "标签3";
inline constexpr std::string_view previous_page = "前一页";
inline constexpr std::string_view page = "组合框_获取页码";
inline constexpr std::string_view next_page = "后一页";
inline constexpr std::string_view keyword = "编辑框_搜索";
inline constexpr std::string_view search_kind = "组合框_搜索自定义";
inline constexpr std::string_view search_button = "搜索按钮";
inline constexpr std::string_view download_button = "按钮_下载";
inline constexpr std::string_view picture = "图片框1";
inline constexpr std::string_view title_label = "标签_书名";
inline constexpr std::string_view title = "编辑框_小说书名";
inline constexpr std::string_view synopsis_label = "标签_简介";
inline constexpr std::string_view synopsis = "编辑框_简介";
inline constexpr std::string_view author_label = "标签_作者";
inline constexpr std::string_view author = "编辑框_作者";
inline constexpr std::string_view notice = "标签_说明";

}  // namespace lorevane::ui::main_controls

// The entries of the main window's list menu, whose keys work anywhere in the window.
namespace lorevane::ui::main_actions {

inline constexpr std::string_view download = "菜单_下载";
inline constexpr std::string_view queue = "菜单_加入下载队列";
inline constexpr std::string_view queue_window = "菜单_下载队列";
inline constexpr std::string_view library = "菜单_书库";

}  // namespace lorevane::ui::main_actions

// The download window.
namespace lorevane::ui::download_controls {

inline constexpr std::string_view address = "编辑框_下载地址";
inline constexpr std::string_view folder = "编辑框_存放目录";
inline constexpr std::string_view browse = "超级按钮_浏览文件夹";
inline constexpr std::string_view progress = "多功能条_下载进度";
inline constexpr std::string_view download = "超级按钮_下载";

}  // namespace lorevane::ui::download_controls

// The library window: the download history as a table.
namespace lorevane::ui::library_controls {

inline constexpr std::string_view filter = "编辑框_筛选";
inline constexpr std::string_view table = "表格_书库";
inline constexpr std::string_view open = "按钮_打开";
inline constexpr std::string_view open_folder = "按钮_打开所在文件夹";
inline constexpr std::string_view verify = "按钮_校验";
inline constexpr std::string_view download_again = "按钮_重新下载";
inline constexpr std::string_view trash = "按钮_移到回收站";
inline constexpr std::string_view export_epub = "按钮_导出EPUB";
inline constexpr std::string_view export_txt = "按钮_导出TXT";
inline constexpr std::string_view export_progress = "进度条_导出";

}  // namespace lorevane::ui::library_controls

// The download queue's window: the queue as a table.
namespace lorevane::ui::queue_controls {

inline constexpr std::string_view table = "表格_下载队列";
inline constexpr std::string_view start = "按钮_开始";
inline constexpr std::string_view pause = "按钮_暂停";
inline constexpr std::string_view remove = "按钮_移除";
inline constexpr std::string_view move_up = "按钮_上移";
inline constexpr std::string_view move_down = "按钮_下移";
inline constexpr std::string_view clear_finished = "按钮_清除已完成";
inline constexpr std::string_view jobs = "数值框_同时下载";

}  // namespace lorevane::ui::queue_controls
