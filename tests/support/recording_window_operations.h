#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_desktop.h"
#include "ui/window_layout.h"
#include "ui/window_operations.h"

// Window operations without windows: every control of the laid-out windows lives in memory,
// starting as the window shows it at load. Message boxes and folder dialogs are recorded and
// answered from a script; opened addresses, loads, destroys and the exit code are recorded.
// A control name that no window has, or an operation that the control's kind lacks, fails the
// running test, so a typo surfaces at once.
//
// The interface passes GBK text; the helpers below take and give UTF-8, so that tests read
// like the layout. The window argument of the helpers defaults to the main window.
namespace lorevane::testing {

struct WindowEvent {
    enum Kind { loaded, destroyed };
    Kind kind;
    ui::Window window;
    bool operator==(const WindowEvent&) const = default;
};

class RecordingWindowOperations : public ui::WindowOperations {
  public:
    RecordingWindowOperations();
    ~RecordingWindowOperations() override;
    RecordingWindowOperations(const RecordingWindowOperations&) = delete;
    RecordingWindowOperations& operator=(const RecordingWindowOperations&) = delete;

    // --- Reading and arranging controls in UTF-8 ---
    std::string text_of(std::string_view control, ui::Window window = ui::Window::main) const;
    void set_text_of(std::string_view control, std::string_view utf8,
                     ui::Window window = ui::Window::main);
    std::vector<std::string> items_of(std::string_view control,
                                      ui::Window window = ui::Window::main) const;
    // Every cell of every row of a list view.
    std::vector<std::vector<std::string>> rows_of(std::string_view control,
                                                  ui::Window window = ui::Window::main) const;
    // The mark of a cell, its texts in UTF-8; kind none for a cell never marked or missing.
    ui::CellMark mark_of(std::string_view control, int row, int column,
                         ui::Window window = ui::Window::main) const;
    // Appends a row with these cells (the rest stay empty); no event.
    void add_row(std::string_view control, const std::vector<std::string>& utf8_cells,
                 ui::Window window = ui::Window::main);
    const text::Bytes& picture_of(std::string_view control,
                                  ui::Window window = ui::Window::main) const;
    int progress_of(std::string_view control, ui::Window window = ui::Window::main) const;
    // Every position written to a progress bar since its window was loaded, in order.
    const std::vector<int>& progress_history_of(std::string_view control,
                                                ui::Window window = ui::Window::main) const;
    // Name of the control that last got the keyboard focus, empty when none did.
    std::string focused_control(ui::Window window = ui::Window::main) const;

    // --- Scripts ---
    // Answers for the next message boxes, in order; once they are used up, boxes answer OK.
    void answer_message_boxes(std::initializer_list<int> answers);
    // Paths (UTF-8) for the next folder dialogs, in order; once used up, dialogs are cancelled.
    void answer_folder_dialogs(std::initializer_list<std::string_view> utf8_paths);
    // Runs at every processing of pending messages, not nested within itself: the place where
    // a test lets "the user" act while a handler works.
    void on_pending_messages(std::function<void()> callback);
    // Runs when a list view's current row changes (a row that was not the focused row becomes
    // current); not when rows are deleted.
    void on_current_row_changed(std::function<void()> callback);
    // Runs as the window's created event, inside its load.
    void on_window_created(ui::Window window, std::function<void()> callback);
    // A session waiter (net::Session::Waiter) that processes pending messages here, so that the
    // core's waiting reaches the callback above; it never abandons.
    std::function<bool()> pending_messages_waiter();

    // --- Records ---
    const std::vector<MessageBoxRecord>& message_boxes() const { return desktop_.message_boxes(); }
    const std::vector<std::string>& opened_addresses() const { return desktop_.opened_addresses(); }
    const std::vector<std::string>& folder_dialog_titles() const {
        return desktop_.folder_dialog_titles();
    }
    // The folder each dialog opened on, in UTF-8.
    const std::vector<std::string>& folder_dialog_starts() const {
        return desktop_.folder_dialog_starts();
    }
    const std::vector<WindowEvent>& window_events() const { return window_events_; }
    bool is_open(ui::Window window) const;
    int pending_message_count() const { return pending_messages_; }
    // Processes pending messages, the posted calls among them, until `done` holds or `within`
    // has passed, waiting for posts in between; whether `done` held.
    bool process_messages_until(const std::function<bool()>& done,
                                std::chrono::milliseconds within = std::chrono::seconds(20));
    int current_row_change_count() const { return row_changes_; }
    // The code passed to end_program, if it was called.
    std::optional<int> exit_code() const { return exit_code_; }

    // --- ui::WindowOperations ---
    std::string text(ui::Window window, std::string_view control) const override;
    void set_text(ui::Window window, std::string_view control, const std::string& text) override;
    std::string title(ui::Window window) const override;
    void set_title(ui::Window window, const std::string& title) override;
    int chosen_item(ui::Window window, std::string_view control) const override;
    void set_chosen_item(ui::Window window, std::string_view control, int index) override;
    void clear_items(ui::Window window, std::string_view control) override;
    int add_item(ui::Window window, std::string_view control, const std::string& text) override;
    int item_count(ui::Window window, std::string_view control) const override;
    int insert_row(ui::Window window, std::string_view control) override;
    void set_cell(ui::Window window, std::string_view control, int row, int column,
                  const std::string& text) override;
    std::string cell(ui::Window window, std::string_view control, int row,
                     int column) const override;
    void set_cell_mark(ui::Window window, std::string_view control, int row, int column,
                       const ui::CellMark& mark) override;
    void delete_all_rows(ui::Window window, std::string_view control) override;
    int row_count(ui::Window window, std::string_view control) const override;
    int current_row(ui::Window window, std::string_view control) const override;
    void set_current_row(ui::Window window, std::string_view control, int row) override;
    // The current row alone: the recorded list selects one row at a time.
    std::vector<int> selected_rows(ui::Window window, std::string_view control) const override;
    void set_picture(ui::Window window, std::string_view control,
                     const text::Bytes& image) override;
    void set_progress(ui::Window window, std::string_view control, int position) override;
    void set_focus(ui::Window window, std::string_view control) override;
    void process_pending_messages() override;
    void post(std::function<void()> call) override;
    void load_window(ui::Window window) override;
    void destroy_window(ui::Window window) override;
    std::string browse_for_folder(const std::string& title,
                                  const std::string& start_folder) override;
    void open_address(const std::string& address) override;
    void end_program(int exit_code) override;

  protected:
    int show_message_box(const std::string& text, int style, const std::string& title) override;

  private:
    struct Control {
        ui::ControlKind kind = ui::ControlKind::label;
        std::string text;  // GBK; for a combo box, the chosen item's text
        std::vector<std::string> items;
        int chosen = -1;
        int columns = 0;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<ui::CellMark>> marks;  // beside rows, cell for cell
        int current_row = -1;                          // selected and focused
        text::Bytes picture;
        int progress = 0;
        std::vector<int> progress_history;
    };
    struct WindowState {
        std::string title;
        std::map<std::string, Control, std::less<>> controls;
        std::string focused;
        bool open = false;
        std::function<void()> created;
    };

    void reset(ui::Window window);
    WindowState& state(ui::Window window);
    const WindowState& state(ui::Window window) const;
    using Kinds = std::initializer_list<ui::ControlKind>;
    // The control, or a failure of the running test and a scratch control.
    Control& find(ui::Window window, std::string_view control, Kinds kinds);
    const Control& find(ui::Window window, std::string_view control, Kinds kinds) const;
    const Control* lookup(ui::Window window, std::string_view control) const;

    std::map<ui::Window, WindowState> windows_;
    mutable Control scratch_;

    ScriptedDesktop desktop_;
    std::vector<WindowEvent> window_events_;
    int pending_messages_ = 0;
    bool in_pending_callback_ = false;
    std::function<void()> pending_callback_;
    std::mutex posted_mutex_;
    std::condition_variable posted_changed_;
    std::vector<std::function<void()>> posted_;
    int row_changes_ = 0;
    std::function<void()> row_changed_callback_;
    std::optional<int> exit_code_;
};

}  // namespace lorevane::testing
