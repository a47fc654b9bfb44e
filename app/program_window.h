#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

#include "ui/window_layout.h"

namespace lorevane::app {

// The font of the program's windows and dialogs: a CJK face at the size the layouts assume.
QFont program_font();

// A top-level window of the program, built from its layout: every control a direct child
// whose object name is its layout name, at its place and size. The window is shown as it is
// made, before its controls are, so it may come out of its constructor closed already. It is
// not deleted when it closes: whoever made it decides. It is not resizable; its outer size
// includes the frame as soon as the window system reports the frame.
class ProgramWindow : public QWidget {
    Q_OBJECT

  public:
    explicit ProgramWindow(const ui::WindowLayout& layout);

    // The control of that layout name, null when the window has none.
    QWidget* control(std::string_view name) const;

    // Asked when the user closes the window: false refuses the close. Without a query every
    // close goes ahead.
    void set_close_query(std::function<bool()> query);
    // Closes the window without asking the close query.
    void close_without_query();
    bool is_closed() const { return closed_; }

    // Raises the created event; the window operations do this once the window is shown.
    void announce_created();

  signals:
    void created();
    // The window has closed, by the user or by the program.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void fit_outer_size();

    QSize outer_size_;
    std::function<bool()> close_query_;
    bool skip_close_query_ = false;
    bool closed_ = false;
};

}  // namespace lorevane::app
