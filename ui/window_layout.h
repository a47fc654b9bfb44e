#pragma once

#include <string_view>
#include <vector>

#include "ui/window_operations.h"

// The program's windows as data: every control with its kind, place, size and what it shows
// when the window is loaded. The Qt windows are built from it and the test double of the window
// operations starts from it, so both agree on names and load state. Texts are UTF-8.
namespace lorevane::ui {

enum class ControlKind {
    label,
    edit_box,
    button,
    combo_box,
    list_view,
    picture_box,
    progress_bar,
};

enum class Alignment { left, centre };

struct ColumnLayout {
    std::string_view title;
    // A width of 0 hides the column; it only carries data.
    int width = 0;
    Alignment alignment = Alignment::left;
};

struct ControlLayout {
    std::string_view name;
    ControlKind kind = ControlKind::label;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string_view text;
    // Combo box items; none is chosen at load.
    std::vector<std::string_view> items;
    // List view columns.
    std::vector<ColumnLayout> columns;
    // An edit box of several lines, wrapped.
    bool multi_line = false;
};

struct WindowLayout {
    std::string_view title;
    // Outer place and size, frame included; controls are placed inside the client area.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<ControlLayout> controls;

    // Null when the window has no control of that name.
    const ControlLayout* find(std::string_view name) const;
};

// A window without a layout yet has no controls.
const WindowLayout& window_layout(Window window);

// An entry of a window's context menu, and its button where the window has one. The shortcut is
// in the portable form of key sequences ("Ctrl+J"); empty when there is none.
struct ActionLayout {
    std::string_view name;
    std::string_view text;
    std::string_view shortcut;
};

// The main window's list menu, in order; its shortcuts work anywhere in the window.
const std::vector<ActionLayout>& main_list_actions();

// The library window: its title, the filter box's hint, the table's column titles in order, and
// its actions (buttons and context menu, in order).
inline constexpr std::string_view library_title = "书库";
inline constexpr std::string_view library_filter_hint = "筛选书名或作者";
const std::vector<std::string_view>& library_columns();
const std::vector<ActionLayout>& library_actions();

// The download queue's window: its title, the table's column titles in order, its actions
// (buttons and context menu, in order) and the label of how many items run at once.
inline constexpr std::string_view queue_title = "下载队列";
inline constexpr std::string_view queue_jobs_label = "同时下载";
const std::vector<std::string_view>& queue_columns();
const std::vector<ActionLayout>& queue_actions();

}  // namespace lorevane::ui
