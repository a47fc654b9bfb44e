#include <QApplication>
#include <memory>

#include "app/download_window.h"
#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_window_operations.h"
#include "download/download_handlers.h"
#include "download/file_downloader.h"
#include "text/gbk_text.h"
#include "ui/pending_messages.h"
#include "ui/window_layout.h"

int main(int argc, char* argv[]) {
    using namespace lorevane;

    QApplication application(argc, argv);
    QApplication::setFont(app::program_font());
    QApplication::setQuitOnLastWindowClosed(true);

    app::QtWindowOperations windows;
    // The program's one downloader lives until the exit-time clean-up, which closes a file it
    // still holds open, also when the download window ends the program.
    auto downloader = std::make_unique<download::FileDownloader>(&windows);
    download::DownloadHandlers downloads(windows, *downloader, LOREVANE_SITE_BASE_URL,
                                         text::to_gbk(ui::default_download_folder()));
    app::MainWindowEvents events(
        windows, {LOREVANE_SITE_BASE_URL, LOREVANE_UPDATE_PAGE_URL, LOREVANE_PROGRAM_VERSION},
        &downloads);
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new app::MainWindow;
        app::route_events(*window, events);
        return window;
    });
    windows.set_window_builder(ui::Window::download, [&downloads] {
        auto* window = new app::DownloadWindow;
        app::route_events(*window, downloads);
        return window;
    });
    ui::set_pending_messages_hook([&windows] { windows.process_pending_messages(); });

    windows.set_exit_cleanup([&downloader] {
        downloader.reset();
        ui::set_pending_messages_hook({});
    });
    windows.load_window(ui::Window::main);
    QApplication::exec();
    windows.run_exit_cleanup();
    return 0;
}
