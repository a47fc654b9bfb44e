#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

// Every window and control operation that the program's handlers use. Controls are named
// by their window and their layout name (UTF-8, as in the layout: "超级列表框1"). Every text
// that passes is GBK. Rows, columns and items count from 0; -1 means none.
namespace lorevane::ui {

enum class Window { main, download };

// Message box styles and answers.
inline constexpr int style_ok = 0;
inline constexpr int style_ok_cancel = 1;
inline constexpr int style_information = 64;
inline constexpr int answer_ok = 0;
inline constexpr int answer_cancel = 1;

// A style is a set of buttons (the low four bits) plus an icon.
constexpr bool has_cancel_button(int style) {
    return (style & 0x0F) == style_ok_cancel;
}
constexpr bool has_information_icon(int style) {
    return (style & 0xF0) == style_information;
}

// A symbol shown beside a list cell's text, which it leaves as it is: a check mark, a half mark,
// an update mark (an arrow up), or none. The tooltip and the description (what screen readers
// announce) go with it; texts GBK.
enum class MarkKind { none, check, half, update };
struct CellMark {
    MarkKind kind = MarkKind::none;
    std::string tooltip;
    std::string description;
    bool operator==(const CellMark&) const = default;
};

class WindowOperations {
  public:
    virtual ~WindowOperations() = default;

    // Edit box or combo box text. Writing a combo box's text shows it as the chosen entry
    // and raises no event.
    virtual std::string text(Window window, std::string_view control) const = 0;
    virtual void set_text(Window window, std::string_view control, const std::string& text) = 0;

    virtual std::string title(Window window) const = 0;
    virtual void set_title(Window window, const std::string& title) = 0;

    // Chosen item of a combo box; writing raises no event.
    virtual int chosen_item(Window window, std::string_view control) const = 0;
    virtual void set_chosen_item(Window window, std::string_view control, int index) = 0;

    virtual void clear_items(Window window, std::string_view control) = 0;
    // Appends at the end and returns the new index.
    virtual int add_item(Window window, std::string_view control, const std::string& text) = 0;
    virtual int item_count(Window window, std::string_view control) const = 0;

    // Appends an empty row and returns its index.
    virtual int insert_row(Window window, std::string_view control) = 0;
    // Setting a cell of a missing row does nothing.
    virtual void set_cell(Window window, std::string_view control, int row, int column,
                          const std::string& text) = 0;
    // Empty text for row -1 or a missing row.
    virtual std::string cell(Window window, std::string_view control, int row,
                             int column) const = 0;
    // Replaces the cell's mark; a mark of kind none takes symbol, tooltip and description away.
    // Marking a cell of a missing row does nothing.
    virtual void set_cell_mark(Window window, std::string_view control, int row, int column,
                               const CellMark& mark) = 0;
    virtual void delete_all_rows(Window window, std::string_view control) = 0;
    virtual int row_count(Window window, std::string_view control) const = 0;

    // First selected row, -1 when none. Writing n selects row n and makes it the focused
    // row; when it was not the focused row before, the current-row-changed event is raised.
    virtual int current_row(Window window, std::string_view control) const = 0;
    virtual void set_current_row(Window window, std::string_view control, int row) = 0;
    // Every selected row, in row order; the current row is one of them when there is one.
    virtual std::vector<int> selected_rows(Window window, std::string_view control) const = 0;

    // Image file bytes (PNG, JPEG, BMP, GIF); empty bytes clear the picture.
    virtual void set_picture(Window window, std::string_view control, const text::Bytes& image) = 0;
    // 0 to 100.
    virtual void set_progress(Window window, std::string_view control, int position) = 0;
    virtual void set_focus(Window window, std::string_view control) = 0;

    // Modal to the program, no owner window. An empty title shows as "信息：".
    // Returns answer_ok or answer_cancel.
    int message_box(const std::string& text, int style, const std::string& title = {});

    // Every queued event is dispatched (handlers run nested), then it returns.
    virtual void process_pending_messages() = 0;
    // Queues `call` to run on the windows' thread as an event of its own, in the order posted;
    // safe from any thread. Work done off that thread reports back this way.
    virtual void post(std::function<void()> call) = 0;

    // Opens the window, not modal and without owner; its created event runs during the load.
    virtual void load_window(Window window) = 0;
    // Closes the window without its close query.
    virtual void destroy_window(Window window) = 0;

    // Folders only, with a typed-path box, opened on `start_folder` (the home folder when
    // empty). The chosen path, empty text when cancelled.
    virtual std::string browse_for_folder(const std::string& title,
                                          const std::string& start_folder) = 0;
    // Opens the address with the system's default handler.
    virtual void open_address(const std::string& address) = 0;
    // Runs the exit-time clean-up and ends the process.
    virtual void end_program(int exit_code) = 0;

  protected:
    virtual int show_message_box(const std::string& text, int style, const std::string& title) = 0;
};

}  // namespace lorevane::ui
