#include "app/program.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/download_window.h"
#include "app/gui_application.h"
#include "app/library_window.h"
#include "app/main_window.h"
#include "app/program_queue.h"
#include "app/qt_translation.h"
#include "app/qt_window_operations.h"
#include "app/reader_window.h"
#include "app/request_log.h"
#include "download/download_handlers.h"
#include "history/user_history.h"
#include "net/session.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"

namespace lorevane::app {

int run_program(int& argc, char** argv, const Configuration& configuration,
                const ReadRequest& read) {
    // Shared with lorevane-cli; a history that cannot be used costs the program nothing else.
    // The main window's first paint does not need it: it is opened just after, or by whatever
    // reads it first. Its lines go out under the executable's name, as Qt names the program.
    const std::string program_name = std::filesystem::path(argv[0]).filename().string();
    const std::unique_ptr<history::History> history =
        history::open_user_history_when_used(program_name);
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
    download::DownloadHandlers downloads(windows, session, configuration.site_base_url,
                                         text::to_gbk(settings::default_download_folder()));
    downloads.set_history(history.get());
    MainWindowEvents events(windows, session, configuration, &downloads, history.get());
    queue::RunnerOptions runner;
    runner.diagnostics = [&program_name](const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), line.c_str());
    };
    ProgramQueue downloads_queue({settings::history_path(), configuration.site_base_url,
                                  text::to_gbk(settings::default_download_folder()), &windows,
                                  std::move(runner)});
    // The list's marks follow the queue's downloads as they follow the download window's.
    downloads_queue.set_item_ended([&events] { events.catalogue().refresh_marks(); });
    QueueHooks queue = downloads_queue.hooks();
    events.set_queue(&queue);
    ReaderWindows readers;
    std::unique_ptr<LibraryWindow> library;
    // An open 书库 shows the place a closed reader kept.
    const auto open_reader = [&readers, &history, &library](const history::Record& record) {
        ReaderSources sources = reader_sources(record, history.get());
        sources.closed = [&library] {
            if (library && library->isVisible()) library->reload();
        };
        readers.open(std::move(sources));
    };
    events.set_reader_opener(open_reader);
    events.set_library_opener([&] {
        show_library(library, {history.get(), &windows, configuration.site_base_url,
                               [&events] { return events.novels().novels(); }, &queue, &session,
                               open_reader});
    });
    // An open library follows the list and the history: whenever the list's marks are read,
    // after a page was listed or a download ended.
    events.catalogue().set_rows_marked([&library] {
        if (library && library->isVisible()) library->reload();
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

    // A download still running stops, with its bytes recorded, before the program ends; so
    // does an export, whose files are replaced whole or not at all.
    windows.set_exit_cleanup([&downloads, &library, &readers] {
        downloads.stop_and_wait();
        if (library) library->stop_export();
        readers.close_all();
    });
    windows.load_window(ui::Window::main);
    if (!read.file.empty()) {
        readers.open(reader_sources_for_file(QString::fromLocal8Bit(read.file).toStdString(),
                                             history.get()));
    } else if (!read.id.empty()) {
        const std::optional<history::Record> record =
            history->record(configuration.site_base_url, read.id);
        if (record && record->state == history::State::complete) {
            open_reader(*record);
        } else {
            windows.message_box(text::gbk("下载历史里没有这本小说的完整下载：") + read.id,
                                ui::style_information);
        }
    }
    // Once the main window is on screen and the event loop runs, not before its first paint.
    QTimer::singleShot(0, [&history] { history->open_now(); });
    QTimer::singleShot(0, &downloads_queue,
                       [&downloads_queue] { downloads_queue.offer_unfinished(); });
    if (!windows.ending()) QApplication::exec();
    windows.run_exit_cleanup();
    return 0;
}

}  // namespace lorevane::app
