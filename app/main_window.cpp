#include "app/main_window.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/report_list_view.h"
#include "ui/control_names.h"

namespace lorevane::app {
namespace {

template <typename Control>
Control* find_control(const ProgramWindow& window, std::string_view name) {
    auto* control = qobject_cast<Control*>(window.control(name));
    Q_ASSERT(control != nullptr);
    return control;
}

}  // namespace

MainWindow::MainWindow() : ProgramWindow(ui::window_layout(ui::Window::main)) {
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
    connect(find_control<ReportListView>(*this, ui::main_controls::list_view),
            &ReportListView::current_row_changed, this, &MainWindow::current_row_changed);
    connect(find_control<QAbstractButton>(*this, ui::main_controls::download_button),
            &QAbstractButton::clicked, this, &MainWindow::download_clicked);
}

void route_events(MainWindow& window, MainWindowEvents& events) {
    QObject::connect(&window, &MainWindow::created, &window,
                     [&events] { events.main_window_created(); });
    QObject::connect(&window, &MainWindow::category_chosen, &window,
                     [&events] { events.category_selected(); });
    QObject::connect(&window, &MainWindow::page_chosen, &window,
                     [&events] { events.page_selected(); });
    QObject::connect(&window, &MainWindow::previous_page_clicked, &window,
                     [&events] { events.previous_page_clicked(); });
    QObject::connect(&window, &MainWindow::next_page_clicked, &window,
                     [&events] { events.next_page_clicked(); });
    QObject::connect(&window, &MainWindow::search_clicked, &window,
                     [&events] { events.search_clicked(); });
    QObject::connect(&window, &MainWindow::current_row_changed, &window,
                     [&events] { events.show_novel_details(); });
    QObject::connect(&window, &MainWindow::download_clicked, &window,
                     [&events] { events.download_clicked(); });
}

}  // namespace lorevane::app
