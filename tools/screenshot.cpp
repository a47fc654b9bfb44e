// screenshot OUTPUT.png: the program's main window as a user sees it after choosing the first
// category and its first page on the demo site, with the first novel's details shown. The
// windows, their wiring and the demo site are the program's own; the demo site runs in this
// process on a free port, and nothing is shown on a screen (offscreen platform).
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPixmap>
#include <cstdio>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_window_operations.h"
#include "demo/demo_site.h"
#include "net/session.h"
#include "program_version.h"
#include "ui/control_names.h"

namespace {

using namespace lorevane;

// Chooses the next item of a drop-down list the way the keyboard does.
void choose_next(app::ProgramWindow& window, std::string_view control) {
    QWidget* combo = window.control(control);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &release);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot OUTPUT.png\n");
        return 2;
    }
    QApplication::setFont(app::program_font());

    demo::DemoSite site;
    if (!site.start(0)) {
        std::fprintf(stderr, "screenshot: the demo site did not start\n");
        return 1;
    }
    app::QtWindowOperations windows;
    net::Session session([&windows] {
        windows.process_pending_messages();
        return true;
    });
    app::MainWindowEvents events(windows, session,
                                 {site.base_url(), site.base_url() + "/releases", program_version});
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new app::MainWindow;
        app::route_events(*window, events);
        return window;
    });
    windows.load_window(ui::Window::main);
    app::ProgramWindow* window = windows.window(ui::Window::main);

    choose_next(*window, ui::main_controls::category);
    choose_next(*window, ui::main_controls::page);
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    windows.destroy_window(ui::Window::main);
    if (!saved) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
