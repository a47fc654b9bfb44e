#include "app/program.h"

#include <QApplication>

#include "app/main_window.h"
#include "app/qt_window_operations.h"
#include "net/transfer.h"
#include "ui/pending_messages.h"

namespace lorevane::app {

int run_program(int& argc, char** argv, const Configuration& configuration) {
    QApplication application(argc, argv);
    QApplication::setFont(program_font());
    QApplication::setQuitOnLastWindowClosed(false);

    QtWindowOperations windows;
    MainWindowEvents events(windows, configuration);
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new MainWindow;
        route_events(*window, events);
        return window;
    });
    ui::set_pending_messages_hook([&windows] { windows.process_pending_messages(); });

    // Whatever still runs underneath (a fetch, a search walk) fails at once and unwinds.
    windows.set_last_window_closed([] {
        net::abandon_transfers();
        QCoreApplication::exit(0);
    });

    windows.set_exit_cleanup([] { ui::set_pending_messages_hook({}); });
    windows.load_window(ui::Window::main);
    if (!windows.ending()) QApplication::exec();
    windows.run_exit_cleanup();
    return 0;
}

}  // namespace lorevane::app
