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
inline constexpr std::string_view read = "菜单_阅读";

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
inline constexpr std::string_view read = "按钮_阅读";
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

// The reader's window: a book's contents beside the text of one chapter.
namespace lorevane::ui::reader_controls {

inline constexpr std::string_view contents = "树_目录";
inline constexpr std::string_view contents_filter = "编辑框_目录筛选";
inline constexpr std::string_view text = "正文";
inline constexpr std::string_view message = "标签_说明";
inline constexpr std::string_view search_box = "编辑框_查找";
inline constexpr std::string_view search_hits = "列表_查找结果";
inline constexpr std::string_view go_to_box = "编辑框_跳转";

// The window's actions, each a menu entry with a key.
inline constexpr std::string_view next_page = "菜单_下一页";
inline constexpr std::string_view previous_page = "菜单_上一页";
inline constexpr std::string_view next_chapter = "菜单_下一章";
inline constexpr std::string_view previous_chapter = "菜单_上一章";
inline constexpr std::string_view chapter_start = "菜单_章首";
inline constexpr std::string_view chapter_end = "菜单_章末";
inline constexpr std::string_view search = "菜单_查找";
inline constexpr std::string_view next_hit = "菜单_查找下一处";
inline constexpr std::string_view go_to = "菜单_跳转";
inline constexpr std::string_view close = "菜单_关闭";
inline constexpr std::string_view contents_focus = "菜单_目录";
inline constexpr std::string_view next_font = "菜单_下一种字体";
inline constexpr std::string_view larger = "菜单_字号增大";
inline constexpr std::string_view smaller = "菜单_字号减小";
inline constexpr std::string_view wider_lines = "菜单_行距增大";
inline constexpr std::string_view narrower_lines = "菜单_行距减小";
inline constexpr std::string_view wider_paragraphs = "菜单_段距增大";
inline constexpr std::string_view narrower_paragraphs = "菜单_段距减小";
inline constexpr std::string_view wider_margins = "菜单_页边距增大";
inline constexpr std::string_view narrower_margins = "菜单_页边距减小";
inline constexpr std::string_view scrolling = "菜单_滚动阅读";
// Followed by the theme's index, and by the encoding's index (0: 自动).
inline constexpr std::string_view theme_prefix = "菜单_主题";
inline constexpr std::string_view encoding_prefix = "菜单_编码";

}  // namespace lorevane::ui::reader_controls
