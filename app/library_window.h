#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library_model.h"
#include "app/queue_hooks.h"
#include "books/export_name.h"
#include "history/history.h"
#include "net/session.h"
#include "site/novel.h"
#include "ui/window_operations.h"

class QProgressBar;
class QTableView;

namespace lorevane::app {

// What the library reads and acts through. `ui` shows its messages and opens files and folders
// with the desktop's default programs; `listed` gives the novels the main window shows now;
// `session` is the window's, whose limits and log the exports' fetches of the site's covers take
// on a session of their own (none: the exports fetch nothing).
struct LibrarySources {
    history::History* history = nullptr;
    ui::WindowOperations* ui = nullptr;
    std::string site_base_url;
    std::function<std::vector<site::Novel>()> listed;
    const QueueHooks* queue = nullptr;
    const net::Session* session = nullptr;
    // Opens the reader on a complete download's record; 阅读 does nothing without it.
    std::function<void(const history::Record&)> read = nullptr;
};

// The window 书库: the download history as a table that sorts by any column and filters by
// title or author, read as it is shown (LibraryModel), with the actions of library_actions
// (buttons and context menu) on the selected rows. Closing it only hides it; nothing else
// depends on it.
class LibraryWindow : public QWidget {
    Q_OBJECT

  public:
    explicit LibraryWindow(LibrarySources sources);
    // Performs `stop_export`.
    ~LibraryWindow() override;

    // Reads the history and the main window's novels afresh; the rows chosen stay chosen.
    void reload();

    LibraryModel& model() { return model_; }

    // The actions, on the selected rows, in the table's order.
    // Opens the reader on each complete download; says why the others cannot be read.
    void read();
    void open_files();
    void open_folders();
    // Reads each complete download's file through; a damaged one is moved aside and recorded
    // damaged, as a download that arrived damaged is. One message tells every result.
    void verify();
    // Hands the novels to the download queue, as the main window lists them when it does.
    void download_again();
    // After the user agrees, moves each file to the desktop's trash and records it deleted.
    void move_to_trash();
    // Writes each complete download as a book into the export folder, off the window's thread
    // with a step of the progress bar for each book; an EPUB takes the site's cover of the novel
    // when the archive has none. The window's first export asks for the folder, opening on the
    // one chosen last (the download folder before any), and keeps it; a cancelled choice exports
    // nothing. Existing files are not replaced. One message at the end names each file written,
    // why each book failed and each row skipped.
    void export_books(books::ExportFormat format);
    bool exporting() const { return export_thread_.joinable(); }
    // Stops a running export and waits for its worker: at the program's exit. A file being
    // written is left as it was; what the export would still have told is not shown.
    void stop_export();

  private:
    struct ExportJob;
    // On the window's thread, as the worker tells each book and its end.
    void export_told(ExportJob& job, const std::string& line);
    void export_ended(ExportJob& job);

    std::vector<int> selected_model_rows() const;
    void say(const std::string& utf8);

    LibrarySources sources_;
    LibraryModel model_;
    QTableView* table_ = nullptr;
    QProgressBar* export_progress_ = nullptr;
    std::string export_folder_;  // UTF-8; empty until the user chose one
    std::shared_ptr<ExportJob> export_job_;
    std::thread export_thread_;
};

// Shows the library window, made on first use into `window`, with what it shows read afresh.
void show_library(std::unique_ptr<LibraryWindow>& window, const LibrarySources& sources);

}  // namespace lorevane::app
