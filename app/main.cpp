#include <QApplication>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_window_operations.h"
#include "ui/pending_messages.h"

int main(int argc, char* argv[]) {
    using namespace lorevane;

    QApplication application(argc, argv);
    QApplication::setFont(app::program_font());
    QApplication::setQuitOnLastWindowClosed(true);

    app::QtWindowOperations windows;
    app::MainWindowEvents events(
        windows, {LOREVANE_SITE_BASE_URL, LOREVANE_UPDATE_PAGE_URL, LOREVANE_PROGRAM_VERSION});
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new app::MainWindow;
        app::route_events(*window, events);
        return window;
    });
    ui::set_pending_messages_hook([&windows] { windows.process_pending_messages(); });

    windows.set_exit_cleanup([] { ui::set_pending_messages_hook({}); });
    windows.load_window(ui::Window::main);
    QApplication::exec();
    windows.run_exit_cleanup();
    return 0;
}
