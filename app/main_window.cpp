/*
 * Builds the catalogue window from its layout and routes the window's signals to their handlers.
 * The constructor finds each control by name and turns the controls' own signals into the window's
 * signals. It then makes one QAction for each entry of main_list_actions; each action serves both
 * as a key of the whole window and as an item of the list's context menu. route_events connects
 * each window signal to a member of MainWindowEvents or of its Catalogue, run under a busy cursor
 * and through quietly.
 */
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <map>

#include "app/busy_cursor.h"
#include "app/qt_text.h"
#include "app/quietly.h"
#include "app/report_list_view.h"
#include "ui/control_names.h"

namespace lorevane::app {
namespace {

// Looks a control up by its layout name. A missing control, or one of another type, trips the
// assert in debug builds and gives null otherwise, since qobject_cast returns null on a type
// mismatch.
template <typename Control>
Control* find_control(const ProgramWindow& window, std::string_view name) {
    auto* control = qobject_cast<Control*>(window.control(name));
    Q_ASSERT(control != nullptr);
    return control;
}

}  // namespace

MainWindow::MainWindow() : ProgramWindow(ui::window_layout(ui::Window::main)) {
    // QComboBox::activated is raised only by a user's choice, unlike currentIndexChanged, so the
    // program can set the box without raising category_chosen.
    connect(find_control<QComboBox>(*this, ui::main_controls::category), &QComboBox::activated,
            this, &MainWindow::category_chosen);
    connect(find_control<QComboBox>(*this, ui::main_controls::page), &QComboBox::activated, this,
            &MainWindow::page_chosen);
    connect(find_control<QAbstractButton>(*this, ui::main_controls::previous_page),
            &QAbstractButton::clicked, this, &MainWindow::previous_page_clicked);
    connect(find_control<QAbstractButton>(*this, ui::main_controls::next_page),
            &QAbstractButton::clicked, this, &MainWindow::next_page_clicked);
    connect(find_control<QAbstractButton>(*this, ui::main_controls::search_button),
            &QAbstractButton::clicked, this, &MainWindow::search_clicked);
    connect(find_control<QLineEdit>(*this, ui::main_controls::keyword), &QLineEdit::returnPressed,
            this, &MainWindow::search_clicked);
    auto* list = find_control<ReportListView>(*this, ui::main_controls::list_view);
    connect(list, &ReportListView::current_row_changed, this, &MainWindow::current_row_changed);
    connect(find_control<QAbstractButton>(*this, ui::main_controls::download_button),
            &QAbstractButton::clicked, this, &MainWindow::download_clicked);
    connect(list, &ReportListView::row_activated, this, &MainWindow::download_clicked);

    // Maps each action's layout name to the signal it raises. The at() call below throws
    // std::out_of_range for a name of main_list_actions that is missing here, so each new action
    // needs an entry.
    const std::map<std::string_view, void (MainWindow::*)()> signals_of_actions = {
        {ui::main_actions::download, &MainWindow::download_clicked},
        {ui::main_actions::queue, &MainWindow::queue_clicked},
        {ui::main_actions::queue_window, &MainWindow::queue_window_requested},
        {ui::main_actions::library, &MainWindow::library_requested},
        {ui::main_actions::read, &MainWindow::read_requested},
    };
    list_menu_ = new QMenu(this);
    for (const ui::ActionLayout& layout : ui::main_list_actions()) {
        auto* action = new QAction(from_utf8(layout.text), this);
        action->setObjectName(from_utf8(layout.name));
        if (!layout.shortcut.empty()) {
            action->setShortcut(QKeySequence(from_utf8(layout.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, signals_of_actions.at(layout.name));
        // An action of the window's own takes its keys wherever the focus is in the window.
        addAction(action);
        list_menu_->addAction(action);
    }
    // With CustomContextMenu the list raises customContextMenuRequested with a point in its
    // viewport's coordinates, which is mapped to the screen for the popup.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& point) {
        list_menu_->popup(list->viewport()->mapToGlobal(point));
    });
}

void route_events(MainWindow& window, MainWindowEvents& events) {
    // Every handler may block on a page fetch: the busy cursor shows while it runs.
    const auto route = [&window]<typename Handlers>(auto signal, Handlers& handlers,
                                                    void (Handlers::*handler)()) {
        // The window is the connection's context, so the connection ends with the window;
        // `handlers` is captured by reference, which is why it must outlive the window.
        QObject::connect(&window, signal, &window, [&handlers, handler] {
            const BusyCursor busy;
            quietly([&handlers, handler] { (handlers.*handler)(); });
        });
    };
    using catalogue::Catalogue;
    Catalogue& catalogue = events.catalogue();
    route(&MainWindow::created, events, &MainWindowEvents::main_window_created);
    route(&MainWindow::category_chosen, catalogue, &Catalogue::category_selected);
    route(&MainWindow::page_chosen, catalogue, &Catalogue::page_selected);
    route(&MainWindow::previous_page_clicked, catalogue, &Catalogue::previous_page_clicked);
    route(&MainWindow::next_page_clicked, catalogue, &Catalogue::next_page_clicked);
    route(&MainWindow::search_clicked, catalogue, &Catalogue::search_clicked);
    route(&MainWindow::current_row_changed, catalogue, &Catalogue::current_row_changed);
    route(&MainWindow::download_clicked, events, &MainWindowEvents::download_clicked);
    route(&MainWindow::queue_clicked, events, &MainWindowEvents::queue_selected);
    route(&MainWindow::queue_window_requested, events, &MainWindowEvents::open_queue_window);
    route(&MainWindow::library_requested, events, &MainWindowEvents::open_library);
    route(&MainWindow::read_requested, events, &MainWindowEvents::read_current);
}

}  // namespace lorevane::app
