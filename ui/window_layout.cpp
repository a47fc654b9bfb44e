/*
 * Builds the program's window layouts and action and column lists as static data, each made once
 * on first use and returned by reference. A local helper fills one control from its name, kind,
 * place, size and text; the main and download windows are assembled from it, and window_layout
 * hands them out by Window value. The library and queue windows get only their column and action
 * lists here. Every name and text is a view over a literal, a shared constant or a static string,
 * so the returned data stays valid for the whole run.
 */
#include "ui/window_layout.h"

#include <string>
#include <utility>

#include "settings/user_folders.h"
#include "site/categories.h"
#include "ui/control_names.h"

namespace lorevane::ui {
namespace {

// Fields not taken here keep ControlLayout's defaults: no items, no columns, a single line. The
// views are stored as given, so every argument must outlive the layout.
ControlLayout control(std::string_view name, ControlKind kind, int left, int top, int width,
                      int height, std::string_view text = {}) {
    ControlLayout layout;
    layout.name = name;
    layout.kind = kind;
    layout.left = left;
    layout.top = top;
    layout.width = width;
    layout.height = height;
    layout.text = text;
    return layout;
}

WindowLayout make_main_window_layout() {
    using enum ControlKind;
    WindowLayout window;
    window.title = "Lorevane by Tamsoril";
    window.left = 50;
    window.top = 50;
    window.width = 652;
    window.height = 564;

    auto list = control(main_controls::list_view, list_view, 16, 8, 616, 240);
    // The five visible widths add up to 614 (150+150+100+100+114), within the list's 616; the
    // three columns of width 0 are hidden and only carry data.
    list.columns = {{"封面", 0, Alignment::left},       {"书名", 150, Alignment::centre},
                    {"作者", 150, Alignment::centre},   {"大小", 100, Alignment::centre},
                    {"发布者", 100, Alignment::centre}, {"发布时间", 114, Alignment::centre},
                    {"连接前缀", 0, Alignment::left},   {"连接后缀", 0, Alignment::left}};
    auto category_box = control(main_controls::category, combo_box, 86, 254, 89, 20);
    // Items follow site::categories in order, so an item's index is the index of its entry there.
    for (const site::Category& category : site::categories)
        category_box.items.push_back(category.name);
    auto search_kinds = control(main_controls::search_kind, combo_box, 464, 254, 89, 20);
    search_kinds.items = {"书名和作者", "书名", "作者"};
    // Starts out showing "*", as the title and author boxes do, and wraps over several lines.
    auto synopsis = control(main_controls::synopsis, edit_box, 312, 320, 320, 144, "*");
    synopsis.multi_line = true;

    // Every name in this list differs, so find reaches each control by its own name.
    window.controls = {
        std::move(list),
        control(main_controls::category_label, label, 21, 254, 64, 24, "小说类别："),
        std::move(category_box),
        control(main_controls::page_label, label, 194, 254, 52, 24, "小说页码："),
        control(main_controls::previous_page, button, 250, 254, 24, 24, "<<"),
        control(main_controls::page, combo_box, 276, 254, 43, 20),
        control(main_controls::next_page, button, 322, 254, 24, 24, ">>"),
        control(main_controls::keyword, edit_box, 372, 254, 89, 20),
        std::move(search_kinds),
        control(main_controls::search_button, button, 561, 254, 32, 20, "搜索"),
        control(main_controls::download_button, button, 601, 254, 32, 20, "下载"),
        control(main_controls::picture, picture_box, 9, 286, 216, 232),
        control(main_controls::title_label, label, 248, 288, 64, 16, "小说书名："),
        control(main_controls::title, edit_box, 312, 287, 200, 20, "*"),
        control(main_controls::synopsis_label, label, 248, 322, 64, 16, "小说简介："),
        std::move(synopsis),
        control(main_controls::author_label, label, 248, 478, 64, 16, "小说作者："),
        control(main_controls::author, edit_box, 312, 477, 184, 20, "*"),
        control(main_controls::notice, label, 246, 502, 393, 30,
                "本程序只读取小说网站公开的页面，下载的文件存放在您选择的目录中。"),
    };
    return window;
}

WindowLayout make_download_window_layout() {
    using enum ControlKind;
    namespace names = download_controls;
    // The layout is built once and holds views: the folder's text lives as long as it does.
    static const std::string download_folder = settings::default_download_folder();
    WindowLayout window;
    window.left = 50;
    window.top = 50;
    window.width = 424;
    window.height = 188;
    window.controls = {
        control("标签1", label, 16, 16, 56, 23, "下载地址："),
        control(names::address, edit_box, 72, 18, 272, 20),
        control("标签2", label, 16, 64, 56, 23, "存放目录："),
        control(names::folder, edit_box, 72, 66, 272, 20, download_folder),
        control(names::browse, button, 359, 64, 48, 23, "浏览"),
        control("标签3", label, 16, 112, 56, 23, "下载进度："),
        control(names::progress, progress_bar, 72, 116, 272, 16),
        control(names::download, button, 359, 112, 48, 23, "下载"),
    };
    return window;
}

}  // namespace

// A linear scan that returns the first match; the pointer points into controls, so it stays valid
// while the layout lives, which for window_layout's results is the whole run.
const ControlLayout* WindowLayout::find(std::string_view name) const {
    for (const auto& control : controls) {
        if (control.name == name) return &control;
    }
    return nullptr;
}

const std::vector<ActionLayout>& main_list_actions() {
    // queue_title and library_title are the constants the queue and library windows use as their
    // titles, so these entries share their text; the download entry alone has no key.
    static const std::vector<ActionLayout> actions = {
        {main_actions::download, "下载", ""},
        {main_actions::queue, "加入下载队列", "Ctrl+Return"},
        {main_actions::queue_window, queue_title, "Ctrl+J"},
        {main_actions::library, library_title, "Ctrl+L"},
        {main_actions::read, "阅读", "Ctrl+R"},
    };
    return actions;
}

const std::vector<std::string_view>& library_columns() {
    static const std::vector<std::string_view> columns = {"书名", "作者", "大小", "状态",
                                                          "文件", "时间", "进度"};
    return columns;
}

const std::vector<ActionLayout>& library_actions() {
    namespace names = library_controls;
    // Trash is the only entry with a key, Delete; the two export entries end in an ellipsis.
    static const std::vector<ActionLayout> actions = {
        {names::read, "阅读", ""},
        {names::open, "打开", ""},
        {names::open_folder, "打开所在文件夹", ""},
        {names::verify, "校验", ""},
        {names::download_again, "重新下载", ""},
        {names::trash, "移到回收站", "Delete"},
        {names::export_epub, "导出 EPUB…", ""},
        {names::export_txt, "导出 TXT…", ""},
    };
    return actions;
}

const std::vector<std::string_view>& queue_columns() {
    static const std::vector<std::string_view> columns = {"书名", "状态", "进度", "速度", "大小"};
    return columns;
}

const std::vector<ActionLayout>& queue_actions() {
    namespace names = queue_controls;
    // Remove alone takes a key, Delete, as trash does in the library's actions.
    static const std::vector<ActionLayout> actions = {
        {names::start, "开始", ""},        {names::pause, "暂停", ""},
        {names::remove, "移除", "Delete"}, {names::move_up, "上移", ""},
        {names::move_down, "下移", ""},    {names::clear_finished, "清除已完成", ""},
    };
    return actions;
}

const WindowLayout& window_layout(Window window) {
    // All three statics come before the switch, so the first call for either window builds both
    // layouts, reading the default download folder at that point; C++ runs each initialisation
    // once, even across threads.
    static const WindowLayout main_window = make_main_window_layout();
    static const WindowLayout download_window = make_download_window_layout();
    static const WindowLayout none;
    switch (window) {
        case Window::main:
            return main_window;
        case Window::download:
            return download_window;
    }
    // Reached only for a value outside the enum, which gets the empty layout: no title and no
    // controls.
    return none;
}

}  // namespace lorevane::ui
