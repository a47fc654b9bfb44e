#include "app/main_window.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/busy_cursor.h"
#include "app/report_list_view.h"

namespace lorevane::app {
namespace {

template <typename Control>
Control* find_control(const ProgramWindow& window, std::string_view name) {
    auto* control = qobject_cast<Control*>(window.control(name));
    Q_ASSERT(control != nullptr);
    return control;
}

// Every handler may block on a page fetch: the busy cursor shows while it runs.
auto with_busy_cursor(MainWindowEvents& events, void (MainWindowEvents::*handler)()) {
    return [&events, handler] {
        const BusyCursor busy;
        (events.*handler)();
    };
}

}  // namespace

MainWindow::MainWindow() : ProgramWindow(ui::window_layout(ui::Window::main)) {
    connect(find_control<QComboBox>(*this, "组合框_小说类别"), &QComboBox::activated, this,
            &MainWindow::category_chosen);
    connect(find_control<QComboBox>(*this, "组合框_获取页码"), &QComboBox::activated, this,
            &MainWindow::page_chosen);
    connect(find_control<QAbstractButton>(*this, "前一页"), &QAbstractButton::clicked, this,
            &MainWindow::previous_page_clicked);
    connect(find_control<QAbstractButton>(*this, "后一页"), &QAbstractButton::clicked, this,
            &MainWindow::next_page_clicked);
    connect(find_control<QAbstractButton>(*this, "搜索按钮"), &QAbstractButton::clicked, this,
            &MainWindow::search_clicked);
    connect(find_control<ReportListView>(*this, "超级列表框1"),
            &ReportListView::current_row_changed, this, &MainWindow::current_row_changed);
    connect(find_control<QAbstractButton>(*this, "按钮_下载"), &QAbstractButton::clicked, this,
            &MainWindow::download_clicked);
}

void route_events(MainWindow& window, MainWindowEvents& events) {
    QObject::connect(&window, &MainWindow::created, &window,
                     with_busy_cursor(events, &MainWindowEvents::main_window_created));
    QObject::connect(&window, &MainWindow::category_chosen, &window,
                     with_busy_cursor(events, &MainWindowEvents::category_selected));
    QObject::connect(&window, &MainWindow::page_chosen, &window,
                     with_busy_cursor(events, &MainWindowEvents::page_selected));
    QObject::connect(&window, &MainWindow::previous_page_clicked, &window,
                     with_busy_cursor(events, &MainWindowEvents::previous_page_clicked));
    QObject::connect(&window, &MainWindow::next_page_clicked, &window,
                     with_busy_cursor(events, &MainWindowEvents::next_page_clicked));
    QObject::connect(&window, &MainWindow::search_clicked, &window,
                     with_busy_cursor(events, &MainWindowEvents::search_clicked));
    QObject::connect(&window, &MainWindow::current_row_changed, &window,
                     with_busy_cursor(events, &MainWindowEvents::show_novel_details));
    QObject::connect(&window, &MainWindow::download_clicked, &window,
                     with_busy_cursor(events, &MainWindowEvents::download_clicked));
}

}  // namespace lorevane::app
