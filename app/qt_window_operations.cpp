/*
 * Implements the program's window operations on top of ProgramWindow: one slot per window kind
 * holds its builder and a guarded pointer to the window made from it. Every control access goes
 * through find, which yields null when the window is absent or closed, or when the named control
 * has another type, so such calls change nothing and return empty, -1 or 0. load_window builds,
 * shows and paints a window before its created event, and each window's close feeds window_closed,
 * which calls the last-window handler once no slot holds an open window. Dialogs go to the desktop
 * and are refused once the program is ending.
 */
#include "app/qt_window_operations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/qt_text.h"
#include "app/report_list_view.h"

namespace lorevane::app {
namespace {

// Lets the window system show and paint `window`, within a bound, without running the user's
// input yet. The window may be closed meanwhile; then `window` is null afterwards.
void wait_until_painted(const QPointer<ProgramWindow>& window) {
    // Two seconds bound the wait; the loop polls about every 2 ms until the window is exposed.
    QDeadlineTimer deadline(2000);
    while (window && !deadline.hasExpired()) {
        // User input stays queued, so no click or key is handled before the created event.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (window && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
            break;
        }
        QThread::msleep(2);
    }
    if (!window) return;
    // Once exposed, the window is painted right away and the drawing is flushed to the window
    // system.
    window->repaint();
    QGuiApplication::sync();
}

}  // namespace

QtWindowOperations::~QtWindowOperations() {
    // The windows have no parent here, so they are deleted here; a slot whose window is already
    // gone holds null, and deleting null does nothing.
    for (auto& entry : slots_) delete entry.window.data();
}

void QtWindowOperations::set_window_builder(ui::Window window, WindowBuilder builder) {
    slot(window).builder = std::move(builder);
}

void QtWindowOperations::set_last_window_closed(std::function<void()> handler) {
    last_window_closed_ = std::move(handler);
}

// The program keeps its own count of open windows rather than leaving the end of the loop to
// the toolkit's idea of a last window, which other top-level objects (an accessibility bridge,
// a dialog) can upset.
void QtWindowOperations::window_closed() {
    // Nothing ends while load_window replaces a window, and the handler is not run again once the
    // program is ending.
    if (ending_ || replacing_) return;
    for (const Slot& entry : slots_) {
        if (entry.window && !entry.window->is_closed()) return;
    }
    ending_ = true;
    // The handler is taken out before it runs, so it runs at most once even if it closes more
    // windows.
    if (auto handler = std::exchange(last_window_closed_, nullptr)) handler();
}

void QtWindowOperations::set_exit_cleanup(std::function<void()> cleanup) {
    exit_cleanup_ = std::move(cleanup);
}

void QtWindowOperations::run_exit_cleanup() {
    // Taken out before running, so the clean-up runs at most once.
    if (auto cleanup = std::exchange(exit_cleanup_, nullptr)) cleanup();
}

QtWindowOperations::Slot& QtWindowOperations::slot(ui::Window window) {
    // The slot is chosen by the window kind's numeric value.
    return slots_[static_cast<size_t>(window)];
}

const QtWindowOperations::Slot& QtWindowOperations::slot(ui::Window window) const {
    return slots_[static_cast<size_t>(window)];
}

ProgramWindow* QtWindowOperations::window(ui::Window window) const {
    ProgramWindow* open = slot(window).window.data();
    // A window that is closed but not yet deleted counts as absent.
    return open != nullptr && !open->is_closed() ? open : nullptr;
}

template <typename Control>
Control* QtWindowOperations::find(ui::Window window, std::string_view control) const {
    ProgramWindow* open = this->window(window);
    // The cast yields null when the control has another type, so one name never answers to the
    // wrong kind of call.
    return open == nullptr ? nullptr : qobject_cast<Control*>(open->control(control));
}

std::string QtWindowOperations::text(ui::Window window, std::string_view control) const {
    // The first type that matches decides; a control of none of these types, or no control, reads
    // as an empty string.
    if (auto* edit = find<QLineEdit>(window, control)) return to_gbk(edit->text());
    if (auto* box = find<QPlainTextEdit>(window, control)) return to_gbk(box->toPlainText());
    if (auto* combo = find<QComboBox>(window, control)) return to_gbk(combo->currentText());
    if (auto* label = find<QLabel>(window, control)) return to_gbk(label->text());
    if (auto* button = find<QAbstractButton>(window, control)) return to_gbk(button->text());
    return {};
}

void QtWindowOperations::set_text(ui::Window window, std::string_view control,
                                  const std::string& text) {
    const QString shown = from_gbk(text);
    if (auto* edit = find<QLineEdit>(window, control)) {
        edit->setText(shown);
        // The cursor goes to the start, so that a long text shows its beginning.
        edit->setCursorPosition(0);
    } else if (auto* box = find<QPlainTextEdit>(window, control)) {
        box->setPlainText(shown);
    } else if (auto* combo = find<QComboBox>(window, control)) {
        // A drop-down list shows only its items: a text that is one of them chooses it, any
        // other leaves nothing chosen.
        combo->setCurrentIndex(combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else if (auto* label = find<QLabel>(window, control)) {
        label->setText(shown);
    } else if (auto* button = find<QAbstractButton>(window, control)) {
        button->setText(shown);
    }
}

std::string QtWindowOperations::title(ui::Window window) const {
    const ProgramWindow* open = this->window(window);
    return open == nullptr ? std::string{} : to_gbk(open->windowTitle());
}

void QtWindowOperations::set_title(ui::Window window, const std::string& title) {
    if (ProgramWindow* open = this->window(window)) open->setWindowTitle(from_gbk(title));
}

int QtWindowOperations::chosen_item(ui::Window window, std::string_view control) const {
    const auto* combo = find<QComboBox>(window, control);
    // Also -1 when the box exists but nothing is chosen.
    return combo == nullptr ? -1 : combo->currentIndex();
}

void QtWindowOperations::set_chosen_item(ui::Window window, std::string_view control, int index) {
    if (auto* combo = find<QComboBox>(window, control)) {
        // An index outside the items, such as 5 in a box of 3, clears the choice.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

void QtWindowOperations::clear_items(ui::Window window, std::string_view control) {
    if (auto* combo = find<QComboBox>(window, control)) combo->clear();
}

int QtWindowOperations::add_item(ui::Window window, std::string_view control,
                                 const std::string& text) {
    auto* combo = find<QComboBox>(window, control);
    if (combo == nullptr) return -1;
    // The first item of an empty box would become the chosen one by itself.
    const int chosen = combo->currentIndex();
    combo->addItem(from_gbk(text));
    // For example, an empty box with nothing chosen would choose its first added item by itself;
    // the index is set back to -1.
    if (combo->currentIndex() != chosen) combo->setCurrentIndex(chosen);
    // The new item is last, so its index is the count less one.
    return combo->count() - 1;
}

int QtWindowOperations::item_count(ui::Window window, std::string_view control) const {
    const auto* combo = find<QComboBox>(window, control);
    return combo == nullptr ? 0 : combo->count();
}

int QtWindowOperations::insert_row(ui::Window window, std::string_view control) {
    auto* list = find<ReportListView>(window, control);
    return list == nullptr ? -1 : list->insert_row();
}

void QtWindowOperations::set_cell(ui::Window window, std::string_view control, int row, int column,
                                  const std::string& text) {
    auto* list = find<ReportListView>(window, control);
    if (list == nullptr || column < 0 || column >= list->columnCount()) return;
    // A row outside the list gives no item and is ignored.
    if (QTreeWidgetItem* item = list->topLevelItem(row)) item->setText(column, from_gbk(text));
}

std::string QtWindowOperations::cell(ui::Window window, std::string_view control, int row,
                                     int column) const {
    const auto* list = find<ReportListView>(window, control);
    if (list == nullptr || column < 0 || column >= list->columnCount()) return {};
    const QTreeWidgetItem* item = list->topLevelItem(row);
    return item == nullptr ? std::string{} : to_gbk(item->text(column));
}

void QtWindowOperations::set_cell_mark(ui::Window window, std::string_view control, int row,
                                       int column, const ui::CellMark& mark) {
    if (auto* list = find<ReportListView>(window, control)) {
        list->set_mark(row, column, mark.kind, from_gbk(mark.tooltip), from_gbk(mark.description));
    }
}

void QtWindowOperations::delete_all_rows(ui::Window window, std::string_view control) {
    if (auto* list = find<ReportListView>(window, control)) list->delete_all_rows();
}

int QtWindowOperations::row_count(ui::Window window, std::string_view control) const {
    const auto* list = find<ReportListView>(window, control);
    return list == nullptr ? 0 : list->topLevelItemCount();
}

int QtWindowOperations::current_row(ui::Window window, std::string_view control) const {
    const auto* list = find<ReportListView>(window, control);
    return list == nullptr ? -1 : list->current_row();
}

std::vector<int> QtWindowOperations::selected_rows(ui::Window window,
                                                   std::string_view control) const {
    const auto* list = find<ReportListView>(window, control);
    return list == nullptr ? std::vector<int>{} : list->selected_rows();
}

void QtWindowOperations::set_current_row(ui::Window window, std::string_view control, int row) {
    if (auto* list = find<ReportListView>(window, control)) list->set_current_row(row);
}

void QtWindowOperations::set_picture(ui::Window window, std::string_view control,
                                     const text::Bytes& image) {
    auto* box = find<QLabel>(window, control);
    if (box == nullptr) return;
    QPixmap picture;
    // An empty, oversized or unreadable image clears the box; the INT_MAX check keeps the size
    // within what the loader takes.
    if (image.empty() || image.size() > static_cast<size_t>(INT_MAX) ||
        !picture.loadFromData(image.data(), static_cast<uint>(image.size()))) {
        box->clear();
        return;
    }
    // Scaled to the box's contents with its shape kept: a 400 by 600 picture in a 200 by 200 box
    // comes out 133 by 200.
    box->setPixmap(
        picture.scaled(box->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void QtWindowOperations::set_progress(ui::Window window, std::string_view control, int position) {
    if (auto* bar = find<QProgressBar>(window, control))
        bar->setValue(std::clamp(position, 0, 100));
}

void QtWindowOperations::set_focus(ui::Window window, std::string_view control) {
    ProgramWindow* open = this->window(window);
    if (QWidget* target = open == nullptr ? nullptr : open->control(control)) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void QtWindowOperations::process_pending_messages() {
    // Unlike the wait for painting, this also runs the user's input.
    QCoreApplication::processEvents();
}

void QtWindowOperations::post(std::function<void()> call) {
    // Queued on the application object, so the call runs on a later pass of its event loop, after
    // the current handler has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void QtWindowOperations::load_window(ui::Window window) {
    Slot& target = slot(window);
    // Without a builder, or once the program is ending, no window is made.
    if (!target.builder || ending_) return;
    // The window that is replaced is not the program's last: the new one takes its place.
    if (ProgramWindow* open = this->window(window)) {
        // replacing_ keeps window_closed from seeing zero open windows between the old window's
        // close and the new one's build.
        replacing_ = true;
        open->close_without_query();
        replacing_ = false;
    }
    // The builder's window shows itself as it is made and may come back already closed.
    ProgramWindow* made = target.builder();
    target.window = made;
    // Deleted once closed, from now on: a close that lands while the window is built (its
    // build lets the window system's events run) leaves it closed but whole until here.
    made->setAttribute(Qt::WA_DeleteOnClose);
    if (made->is_closed()) {
        // A window closed during its build is deleted later and counted as a close, which ends the
        // program when it was the last one open.
        made->deleteLater();
        window_closed();
        return;
    }
    // The connection's context is the window itself, so it goes away with the window.
    QObject::connect(made, &ProgramWindow::closed, made, [this] { window_closed(); });
    // On the screen before its created event runs, so that a created event waiting on the
    // network never leaves the user looking at nothing.
    made->show();
    // The guarded pointer turns null if the window is closed, and so deleted, while it is waited
    // on; only a window still open gets its created event.
    wait_until_painted(target.window);
    if (target.window && !target.window->is_closed()) target.window->announce_created();
}

void QtWindowOperations::destroy_window(ui::Window window) {
    // Skips the close query; being marked for deletion on close, the window is then deleted.
    if (ProgramWindow* open = this->window(window)) open->close_without_query();
}

std::string QtWindowOperations::browse_for_folder(const std::string& title,
                                                  const std::string& start_folder) {
    // Once the program is ending, the dialog is not shown and the answer is empty, as if
    // cancelled.
    if (ending_) return {};
    return desktop_->browse_for_folder(title, start_folder);
}

void QtWindowOperations::open_address(const std::string& address) {
    desktop_->open_address(address);
}

// The process ends here, from inside whatever handler asked for it; tearing down the toolkit
// and static objects under a live application would only risk a crash on the way out.
void QtWindowOperations::end_program(int exit_code) {
    // The clean-up runs first, then the C streams are flushed, since _Exit need not flush them.
    run_exit_cleanup();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

int QtWindowOperations::show_message_box(const std::string& text, int style,
                                         const std::string& title) {
    // Once the program is ending, no box is shown and the answer is cancel.
    if (ending_) return ui::answer_cancel;
    return desktop_->message_box(text, style, title);
}

}  // namespace lorevane::app
