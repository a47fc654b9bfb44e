/*
 * Records window operations in memory. Each window's controls are rebuilt from its layout in GBK,
 * the code under test reads and writes them as it would real controls, and tests inspect them
 * through UTF-8 helpers. A call on a missing control, or on a control of the wrong kind, records a
 * test failure and works on a blank scratch control instead. Posted calls queue under a mutex and
 * run only when messages are processed. Message boxes, folder dialogs and addresses go to
 * desktop_, and scripted callbacks fire on pending messages, row changes and window creation.
 */
#include "support/recording_window_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "text/gbk_text.h"

namespace lorevane::testing {
namespace {

using ui::ControlKind;
using ui::Window;

// Any window other than main is named download.
const char* window_name(Window window) {
    return window == Window::main ? "main" : "download";
}

bool is_one_of(ControlKind kind, std::initializer_list<ControlKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The kinds whose text text() and set_text() read and write.
constexpr std::initializer_list<ControlKind> text_kinds = {
    ControlKind::edit_box, ControlKind::combo_box, ControlKind::label, ControlKind::button};

}  // namespace

// Both windows get their layout's controls at construction, so tests can inspect them before a
// window is loaded.
RecordingWindowOperations::RecordingWindowOperations() {
    reset(Window::main);
    reset(Window::download);
}

RecordingWindowOperations::~RecordingWindowOperations() = default;

// Rebuilds the title and every control from the layout in GBK and clears the focus, leaving the
// open flag and created callback as they are. A name repeated in the layout keeps its first
// control, since emplace does not overwrite.
void RecordingWindowOperations::reset(Window window) {
    auto& target = windows_[window];
    const auto& layout = ui::window_layout(window);
    target.title = text::gbk(layout.title);
    target.controls.clear();
    target.focused.clear();
    for (const auto& from : layout.controls) {
        Control control;
        control.kind = from.kind;
        control.text = text::gbk(from.text);
        for (const auto item : from.items) control.items.push_back(text::gbk(item));
        // Only the number of columns is kept; insert_row sizes each row and its marks by it.
        control.columns = static_cast<int>(from.columns.size());
        target.controls.emplace(std::string(from.name), std::move(control));
    }
}

// at() throws for a window that was never reset; the constructor resets main and download.
RecordingWindowOperations::WindowState& RecordingWindowOperations::state(Window window) {
    return windows_.at(window);
}

const RecordingWindowOperations::WindowState& RecordingWindowOperations::state(
    Window window) const {
    return windows_.at(window);
}

const RecordingWindowOperations::Control* RecordingWindowOperations::lookup(
    Window window, std::string_view control) const {
    const auto& controls = state(window).controls;
    const auto found = controls.find(control);
    return found == controls.end() ? nullptr : &found->second;
}

RecordingWindowOperations::Control& RecordingWindowOperations::find(Window window,
                                                                    std::string_view control,
                                                                    Kinds kinds) {
    // Reuses the const lookup and casts the constness away. The result is either a control in
    // windows_ or scratch_, both owned by this object.
    return const_cast<Control&>(std::as_const(*this).find(window, control, kinds));
}

const RecordingWindowOperations::Control& RecordingWindowOperations::find(Window window,
                                                                          std::string_view control,
                                                                          Kinds kinds) const {
    // A missing control, or one of the wrong kind, records a failure without stopping the test.
    // The caller gets scratch_, reset to an empty Control, so its writes land nowhere and its
    // reads see defaults.
    const Control* found = lookup(window, control);
    if (found == nullptr) {
        ADD_FAILURE() << "the " << window_name(window) << " window has no control named \""
                      << control << "\"";
    } else if (!is_one_of(found->kind, kinds)) {
        ADD_FAILURE() << "\"" << control << "\" is not a control of the kind this operation needs";
        found = nullptr;
    }
    if (found != nullptr) return *found;
    scratch_ = Control{};
    return scratch_;
}

// --- UTF-8 helpers ---

std::string RecordingWindowOperations::text_of(std::string_view control, Window window) const {
    // Goes through text(), so a wrong name or kind fails in the same way.
    return text::to_utf8(text(window, control));
}

void RecordingWindowOperations::set_text_of(std::string_view control, std::string_view utf8,
                                            Window window) {
    set_text(window, control, text::to_gbk(utf8));
}

std::vector<std::string> RecordingWindowOperations::items_of(std::string_view control,
                                                             Window window) const {
    std::vector<std::string> items;
    // Items are stored in GBK and converted on each call.
    for (const auto& item : find(window, control, {ControlKind::combo_box}).items) {
        items.push_back(text::to_utf8(item));
    }
    return items;
}

std::vector<std::vector<std::string>> RecordingWindowOperations::rows_of(std::string_view control,
                                                                         Window window) const {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : find(window, control, {ControlKind::list_view}).rows) {
        auto& cells = rows.emplace_back();
        for (const auto& cell_text : row) cells.push_back(text::to_utf8(cell_text));
    }
    return rows;
}

ui::CellMark RecordingWindowOperations::mark_of(std::string_view control, int row, int column,
                                                Window window) const {
    const auto& list = find(window, control, {ControlKind::list_view});
    // A row or column out of range gives an empty mark and records no failure.
    if (row < 0 || row >= std::ssize(list.marks) || column < 0 || column >= list.columns) return {};
    const ui::CellMark& mark = list.marks[row][column];
    return {mark.kind, text::to_utf8(mark.tooltip), text::to_utf8(mark.description)};
}

void RecordingWindowOperations::add_row(std::string_view control,
                                        const std::vector<std::string>& utf8_cells, Window window) {
    auto& list = find(window, control, {ControlKind::list_view});
    // Too many cells records a failure but still adds the row, filled up to the column count. For
    // example, 5 cells on a 3-column list set columns 0 to 2.
    if (std::ssize(utf8_cells) > list.columns) {
        ADD_FAILURE() << "more cells than \"" << control << "\" has columns";
    }
    // The row is inserted first, so set_cell finds it in range.
    const int row = insert_row(window, control);
    for (int column = 0; column < std::min<int>(std::ssize(utf8_cells), list.columns); ++column) {
        set_cell(window, control, row, column, text::to_gbk(utf8_cells[column]));
    }
}

const text::Bytes& RecordingWindowOperations::picture_of(std::string_view control,
                                                         Window window) const {
    return find(window, control, {ControlKind::picture_box}).picture;
}

int RecordingWindowOperations::progress_of(std::string_view control, Window window) const {
    return find(window, control, {ControlKind::progress_bar}).progress;
}

const std::vector<int>& RecordingWindowOperations::progress_history_of(std::string_view control,
                                                                       Window window) const {
    return find(window, control, {ControlKind::progress_bar}).progress_history;
}

std::string RecordingWindowOperations::focused_control(Window window) const {
    return state(window).focused;
}

// --- Scripts ---

void RecordingWindowOperations::answer_message_boxes(std::initializer_list<int> answers) {
    // Handed to desktop_, which show_message_box asks for each answer.
    desktop_.answer_message_boxes(answers);
}

void RecordingWindowOperations::answer_folder_dialogs(
    std::initializer_list<std::string_view> utf8_paths) {
    desktop_.answer_folder_dialogs(utf8_paths);
}

// Replaces any earlier callback; an empty function turns it off.
void RecordingWindowOperations::on_pending_messages(std::function<void()> callback) {
    pending_callback_ = std::move(callback);
}

void RecordingWindowOperations::on_current_row_changed(std::function<void()> callback) {
    row_changed_callback_ = std::move(callback);
}

void RecordingWindowOperations::on_window_created(Window window, std::function<void()> callback) {
    // Kept in the window's state; load_window calls it after the window is reset and opened.
    state(window).created = std::move(callback);
}

// Each call runs one round of pending messages and reports done. The lambda captures this, so it
// must not outlive the object.
std::function<bool()> RecordingWindowOperations::pending_messages_waiter() {
    return [this] {
        process_pending_messages();
        return true;
    };
}

bool RecordingWindowOperations::is_open(Window window) const {
    return state(window).open;
}

// --- ui::WindowOperations ---

std::string RecordingWindowOperations::text(Window window, std::string_view control) const {
    return find(window, control, text_kinds).text;
}

void RecordingWindowOperations::set_text(Window window, std::string_view control,
                                         const std::string& text) {
    auto& target = find(window, control, text_kinds);
    if (target.kind != ControlKind::combo_box) {
        target.text = text;
        return;
    }
    // A drop-down list shows only its items: a text that is one of them chooses it, any other
    // leaves nothing chosen.
    const auto item = std::find(target.items.begin(), target.items.end(), text);
    // For example, with items {"a", "b"}, the text "b" chooses 1 and shows "b", while "c" chooses
    // -1 and empties the text.
    target.chosen = item == target.items.end() ? -1 : static_cast<int>(item - target.items.begin());
    target.text = target.chosen < 0 ? std::string{} : text;
}

std::string RecordingWindowOperations::title(Window window) const {
    return state(window).title;
}

void RecordingWindowOperations::set_title(Window window, const std::string& title) {
    state(window).title = title;
}

int RecordingWindowOperations::chosen_item(Window window, std::string_view control) const {
    return find(window, control, {ControlKind::combo_box}).chosen;
}

void RecordingWindowOperations::set_chosen_item(Window window, std::string_view control,
                                                int index) {
    auto& combo = find(window, control, {ControlKind::combo_box});
    // An index out of range, which is any index on an empty list, leaves nothing chosen and the
    // text empty.
    combo.chosen = index >= 0 && index < std::ssize(combo.items) ? index : -1;
    combo.text = combo.chosen < 0 ? std::string{} : combo.items[combo.chosen];
}

void RecordingWindowOperations::clear_items(Window window, std::string_view control) {
    auto& combo = find(window, control, {ControlKind::combo_box});
    combo.items.clear();
    // The choice and text are reset too, so no index points past the emptied items.
    combo.chosen = -1;
    combo.text.clear();
}

int RecordingWindowOperations::add_item(Window window, std::string_view control,
                                        const std::string& text) {
    auto& combo = find(window, control, {ControlKind::combo_box});
    combo.items.push_back(text);
    // Adding leaves the choice unchanged; the return value is the new item's index.
    return static_cast<int>(combo.items.size()) - 1;
}

int RecordingWindowOperations::item_count(Window window, std::string_view control) const {
    return static_cast<int>(find(window, control, {ControlKind::combo_box}).items.size());
}

int RecordingWindowOperations::insert_row(Window window, std::string_view control) {
    auto& list = find(window, control, {ControlKind::list_view});
    // Each new row and its marks get one empty entry per column, so rows and marks keep the same
    // length.
    list.rows.emplace_back(static_cast<size_t>(list.columns));
    list.marks.emplace_back(static_cast<size_t>(list.columns));
    return static_cast<int>(list.rows.size()) - 1;
}

void RecordingWindowOperations::set_cell(Window window, std::string_view control, int row,
                                         int column, const std::string& text) {
    auto& list = find(window, control, {ControlKind::list_view});
    // A bad column is a test failure, while a bad row is silently ignored; cell and set_cell_mark
    // follow the same rule.
    if (column < 0 || column >= list.columns) {
        ADD_FAILURE() << "\"" << control << "\" has no column " << column;
        return;
    }
    if (row < 0 || row >= std::ssize(list.rows)) return;
    list.rows[row][column] = text;
}

std::string RecordingWindowOperations::cell(Window window, std::string_view control, int row,
                                            int column) const {
    const auto& list = find(window, control, {ControlKind::list_view});
    if (column < 0 || column >= list.columns) {
        ADD_FAILURE() << "\"" << control << "\" has no column " << column;
        return {};
    }
    if (row < 0 || row >= std::ssize(list.rows)) return {};
    return list.rows[row][column];
}

void RecordingWindowOperations::set_cell_mark(Window window, std::string_view control, int row,
                                              int column, const ui::CellMark& mark) {
    auto& list = find(window, control, {ControlKind::list_view});
    if (column < 0 || column >= list.columns) {
        ADD_FAILURE() << "\"" << control << "\" has no column " << column;
        return;
    }
    if (row < 0 || row >= std::ssize(list.marks)) return;
    // A mark of kind none is stored as the default mark, so its tooltip and description are
    // dropped.
    list.marks[row][column] = mark.kind == ui::MarkKind::none ? ui::CellMark{} : mark;
}

void RecordingWindowOperations::delete_all_rows(Window window, std::string_view control) {
    auto& list = find(window, control, {ControlKind::list_view});
    list.rows.clear();
    list.marks.clear();
    // Removing every row also clears the current row, with no row-change count or callback.
    list.current_row = -1;
}

int RecordingWindowOperations::row_count(Window window, std::string_view control) const {
    return static_cast<int>(find(window, control, {ControlKind::list_view}).rows.size());
}

int RecordingWindowOperations::current_row(Window window, std::string_view control) const {
    return find(window, control, {ControlKind::list_view}).current_row;
}

std::vector<int> RecordingWindowOperations::selected_rows(Window window,
                                                          std::string_view control) const {
    const int row = current_row(window, control);
    // Only single selection is modelled: the current row is the whole selection.
    return row < 0 ? std::vector<int>{} : std::vector<int>{row};
}

void RecordingWindowOperations::set_current_row(Window window, std::string_view control, int row) {
    auto& list = find(window, control, {ControlKind::list_view});
    // A row out of range clears the current row silently, with no count and no callback.
    if (row < 0 || row >= std::ssize(list.rows)) {
        list.current_row = -1;
        return;
    }
    // Setting the same row again is not a change.
    if (list.current_row == row) return;
    list.current_row = row;
    // row_changes_ counts only real changes. The callback runs after the row is stored, so it sees
    // the new row.
    ++row_changes_;
    if (row_changed_callback_) row_changed_callback_();
}

void RecordingWindowOperations::set_picture(Window window, std::string_view control,
                                            const text::Bytes& image) {
    find(window, control, {ControlKind::picture_box}).picture = image;
}

void RecordingWindowOperations::set_progress(Window window, std::string_view control,
                                             int position) {
    Control& bar = find(window, control, {ControlKind::progress_bar});
    // The position is clamped to 0..100 before it is recorded, so 150 is kept as 100. Every call
    // adds to the history, repeats included.
    bar.progress = std::clamp(position, 0, 100);
    bar.progress_history.push_back(bar.progress);
}

void RecordingWindowOperations::set_focus(Window window, std::string_view control) {
    // Focus needs only an existing control, of any kind.
    if (lookup(window, control) == nullptr) {
        ADD_FAILURE() << "the " << window_name(window) << " window has no control named \""
                      << control << "\"";
        return;
    }
    state(window).focused = std::string(control);
}

void RecordingWindowOperations::post(std::function<void()> call) {
    {
        const std::lock_guard lock(posted_mutex_);
        posted_.push_back(std::move(call));
    }
    posted_changed_.notify_all();
}

bool RecordingWindowOperations::process_messages_until(const std::function<bool()>& done,
                                                       std::chrono::milliseconds within) {
    // Each round processes messages, checks done, then sleeps until something is posted or the
    // deadline passes. On timeout, done() gets one last check without processing, so a change made
    // elsewhere without a post is only seen at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        process_pending_messages();
        if (done()) return true;
        std::unique_lock lock(posted_mutex_);
        if (!posted_changed_.wait_until(lock, deadline, [this] { return !posted_.empty(); }))
            return done();
    }
}

void RecordingWindowOperations::process_pending_messages() {
    // Counts every call, including those made through pending_messages_waiter.
    ++pending_messages_;
    // What was posted before this call runs now; what those calls post waits for the next.
    std::vector<std::function<void()>> posted;
    {
        const std::lock_guard lock(posted_mutex_);
        // The queue is swapped under the lock and the calls run outside it, so they can post again
        // without deadlocking.
        posted.swap(posted_);
    }
    for (const std::function<void()>& call : posted) call();
    // in_pending_callback_ stops a callback that processes messages itself from running again
    // inside itself.
    if (!pending_callback_ || in_pending_callback_) return;
    in_pending_callback_ = true;
    pending_callback_();
    in_pending_callback_ = false;
}

void RecordingWindowOperations::load_window(Window window) {
    // The callback runs from a local copy and is put back after reset, so it can replace the
    // window's callback while it runs. Reloading rebuilds every control, so earlier contents are
    // lost.
    auto created = std::move(state(window).created);
    reset(window);
    state(window).open = true;
    state(window).created = created;
    // Loads and destroys are recorded in order, for tests to check.
    window_events_.push_back({WindowEvent::loaded, window});
    if (created) created();
}

void RecordingWindowOperations::destroy_window(Window window) {
    // Only the open flag changes; the controls keep their contents until the next load.
    state(window).open = false;
    window_events_.push_back({WindowEvent::destroyed, window});
}

std::string RecordingWindowOperations::browse_for_folder(const std::string& title,
                                                         const std::string& start_folder) {
    return desktop_.browse_for_folder(title, start_folder);
}

void RecordingWindowOperations::open_address(const std::string& address) {
    desktop_.open_address(address);
}

void RecordingWindowOperations::end_program(int exit_code) {
    // Only recorded; the process keeps running.
    exit_code_ = exit_code;
}

int RecordingWindowOperations::show_message_box(const std::string& text, int style,
                                                const std::string& title) {
    return desktop_.message_box(text, style, title);
}

}  // namespace lorevane::testing
