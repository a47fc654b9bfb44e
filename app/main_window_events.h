#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/queue_hooks.h"
#include "catalogue/catalogue.h"
#include "download/download_handlers.h"
#include "novels/novel_list.h"
#include "site/reader.h"
#include "ui/window_operations.h"

namespace lorevane::app {

// Fixed when the program is built; start-up hands them in, so tests can aim the program at a
// server of their own.
struct Configuration {
    std::string site_base_url;
    std::string update_page_url;
    double program_version = 0;
};

// The handlers of the main window's events. Each runs on the user-interface thread and
// reaches the windows only through the window operations it was given.
class MainWindowEvents {
  public:
    // Pages go through `session`. Without `downloads` the download button does nothing. The
    // list's rows are marked from `history`, when given, and marked afresh each time a download
    // of `downloads` has ended; both must outlive the events.
    MainWindowEvents(ui::WindowOperations& ui, net::Session& session, Configuration configuration,
                     download::DownloadHandlers* downloads = nullptr,
                     const history::History* history = nullptr);
    ~MainWindowEvents();
    MainWindowEvents(const MainWindowEvents&) = delete;
    MainWindowEvents& operator=(const MainWindowEvents&) = delete;

    void main_window_created();
    void download_clicked();
    // Hands the novels of the list's selected rows, in row order, to the queue.
    void queue_selected();
    void open_queue_window();
    void open_library();
    // Reads the current novel of the list, when the history has it whole.
    void read_current();

    // The download queue's hooks; none unless set, and then the queue's entries do nothing. It
    // must outlive the events.
    void set_queue(const QueueHooks* queue) { queue_ = queue; }
    // Opens the library window; nothing unless set.
    void set_library_opener(std::function<void()> open) { open_library_ = std::move(open); }
    // Opens the reader on a complete download; 阅读 does nothing unless set.
    void set_reader_opener(std::function<void(const history::Record&)> open) {
        open_reader_ = std::move(open);
    }
    // The novels the main window shows.
    const novels::NovelList& novels() const { return novels_; }

    // The handlers of the catalogue's events: category and page choices, the step buttons,
    // search and the current row.
    catalogue::Catalogue& catalogue() { return catalogue_; }

  private:
    ui::WindowOperations& ui_;
    net::Session& session_;
    Configuration configuration_;
    site::Reader reader_;
    novels::NovelList novels_;
    catalogue::Catalogue catalogue_;
    download::DownloadHandlers* downloads_;
    const QueueHooks* queue_ = nullptr;
    std::function<void()> open_library_;
    std::function<void(const history::Record&)> open_reader_;
    const history::History* history_ = nullptr;
};

}  // namespace lorevane::app
