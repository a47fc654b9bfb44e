#pragma once

#include <QPointer>
#include <array>
#include <functional>

#include "app/program_window.h"
#include "app/qt_desktop.h"
#include "ui/window_operations.h"

namespace lorevane::app {

// The window operations over Qt widgets. Controls are found by their window and layout name;
// text crosses from GBK to UTF-8 here and back. Operations on a window that is not open, on a
// control it lacks or of the wrong kind do nothing and read as empty.
class QtWindowOperations final : public ui::WindowOperations {
  public:
    // Makes a window with its events routed; the operations own what it returns.
    using WindowBuilder = std::function<ProgramWindow*()>;

    QtWindowOperations() = default;
    ~QtWindowOperations() override;
    QtWindowOperations(const QtWindowOperations&) = delete;
    QtWindowOperations& operator=(const QtWindowOperations&) = delete;

    void set_window_builder(ui::Window window, WindowBuilder builder);
    // Runs once, when the last of the program's windows has closed. From then on no window is
    // loaded and no dialog shown (a message box answers Cancel), so that handlers still running
    // underneath unwind at once.
    void set_last_window_closed(std::function<void()> handler);
    bool ending() const { return ending_; }
    // Message boxes, folder dialogs and opened addresses go to `desktop` from now on; it must
    // outlive the operations. Qt's own dialogs and the desktop's browser by default.
    void set_desktop(ui::Desktop& desktop) { desktop_ = &desktop; }
    // The exit-time clean-up: it runs once, from end_program or from run_exit_cleanup.
    void set_exit_cleanup(std::function<void()> cleanup);
    void run_exit_cleanup();

    // The open window, null when it is not open.
    ProgramWindow* window(ui::Window window) const;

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
    std::vector<int> selected_rows(ui::Window window, std::string_view control) const override;
    void set_picture(ui::Window window, std::string_view control,
                     const text::Bytes& image) override;
    void set_progress(ui::Window window, std::string_view control, int position) override;
    void set_focus(ui::Window window, std::string_view control) override;
    void process_pending_messages() override;
    void post(std::function<void()> call) override;
    // A window that is open already is closed, without its close query, and loaded afresh. A
    // window closed while its builder ran is never shown and counts as closed: when it was the
    // last, the program ends.
    void load_window(ui::Window window) override;
    void destroy_window(ui::Window window) override;
    std::string browse_for_folder(const std::string& title,
                                  const std::string& start_folder) override;
    void open_address(const std::string& address) override;
    [[noreturn]] void end_program(int exit_code) override;

  protected:
    int show_message_box(const std::string& text, int style, const std::string& title) override;

  private:
    struct Slot {
        WindowBuilder builder;
        QPointer<ProgramWindow> window;
    };

    Slot& slot(ui::Window window);
    const Slot& slot(ui::Window window) const;
    template <typename Control>
    Control* find(ui::Window window, std::string_view control) const;

    void window_closed();

    std::array<Slot, 2> slots_;
    std::function<void()> exit_cleanup_;
    std::function<void()> last_window_closed_;
    bool ending_ = false;
    bool replacing_ = false;
    QtDesktop qt_desktop_;
    ui::Desktop* desktop_ = &qt_desktop_;
};

}  // namespace lorevane::app
