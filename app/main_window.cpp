#include "app/main_window.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/report_list_view.h"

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
