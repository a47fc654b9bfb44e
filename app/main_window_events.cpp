#include "app/main_window_events.h"

#include <utility>

namespace lorevane::app {

MainWindowEvents::MainWindowEvents(ui::WindowOperations& ui, Configuration configuration)
    : ui_(ui), configuration_(std::move(configuration)) {}

void MainWindowEvents::main_window_created() {
    ui_.set_chosen_item(ui::Window::main, "组合框_搜索自定义", 0);
}

void MainWindowEvents::category_selected() {}

void MainWindowEvents::page_selected() {}

void MainWindowEvents::previous_page_clicked() {}

void MainWindowEvents::next_page_clicked() {}

void MainWindowEvents::search_clicked() {}

void MainWindowEvents::show_novel_details() {}

void MainWindowEvents::download_clicked() {}

}  // namespace lorevane::app
