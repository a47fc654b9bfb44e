#include "app/program.h"

#include <QApplication>
#include <filesystem>
#include <future>
#include <memory>

#include "app/download_window.h"
#include "app/gui_application.h"
#include "app/library_window.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/qt_window_operations.h"
#include "app/request_log.h"
#include "download/download_handlers.h"
#include "download/file_downloader.h"
#include "history/user_history.h"
#include "net/session.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"

namespace lorevane::app {

int run_program(int& argc, char** argv, const Configuration& configuration) {
    // Shared with lorevane-cli; a history that cannot be used costs the program nothing else.
    // The window system's start does not need it, so it is opened on a thread of its own
    // meanwhile, under the executable's name as Qt names the application.
    std::future<std::unique_ptr<history::History>> history_opening =
        std::async(std::launch::async, [name = std::filesystem::path(argv[0]).filename()] {
            return history::open_user_history(name.string());
        });
    const auto application = make_application(argc, argv);
    QApplication::setFont(program_font());
    use_chinese_qt_texts(*application);
    QApplication::setQuitOnLastWindowClosed(false);

    QtWindowOperations windows;
    // Window messages run while a transfer waits and while a long match runs.
    net::Session session([&windows] {
        windows.process_pending_messages();
        return true;
    });
    log_requests_when_enabled(session);
    // The program's one downloader lives until the exit-time clean-up, which closes a file it
    // still holds open, also when the download window ends the program.
    auto downloader = std::make_unique<download::FileDownloader>(session);
    const std::unique_ptr<history::History> history = history_opening.get();
    download::DownloadHandlers downloads(windows, *downloader, configuration.site_base_url,
                                         text::to_gbk(settings::default_download_folder()));
    downloads.set_history(history.get());
    MainWindowEvents events(windows, session, configuration, &downloads, history.get());
    // The download queue fills these in; until then its entries do nothing.
    QueueHooks queue;
    events.set_queue(&queue);
    std::unique_ptr<LibraryWindow> library;
    events.set_library_opener([&] {
        show_library(library, {history.get(), &windows, configuration.site_base_url,
                               [&events] { return events.novels().novels(); }, &queue});
    });
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new MainWindow;
        route_events(*window, events);
        return window;
    });
    windows.set_window_builder(ui::Window::download, [&downloads] {
        auto* window = new DownloadWindow;
        route_events(*window, downloads);
        return window;
    });

    // Whatever still runs underneath (a fetch, a search walk) fails at once and unwinds.
    windows.set_last_window_closed([&session] {
        session.abandon();
        QCoreApplication::exit(0);
    });

    windows.set_exit_cleanup([&downloader] { downloader.reset(); });
    windows.load_window(ui::Window::main);
    if (!windows.ending()) QApplication::exec();
    windows.run_exit_cleanup();
    return 0;
}

}  // namespace lorevane::app
