/*
 * Handles the main window's events that the catalogue does not: the version check once the window
 * exists, downloads, queueing the selected rows, and opening the queue window, the library and the
 * reader. Members are built in declaration order, so reader_ and catalogue_ receive session_ and
 * configuration_ already set. The catalogue is handed the same novels_ that these handlers read.
 */
#include "app/main_window_events.h"

#include <utility>
#include <vector>

#include "app/program_resources.h"
#include "catalogue/version_check.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::app {

MainWindowEvents::MainWindowEvents(ui::WindowOperations& ui, net::Session& session,
                                   Configuration configuration,
                                   download::DownloadHandlers* downloads,
                                   const history::History* history)
    : ui_(ui),
      session_(session),
      configuration_(std::move(configuration)),
      reader_(session_, configuration_.site_base_url),
      catalogue_(ui_, novels_, session_, configuration_.site_base_url, placeholder_picture()),
      downloads_(downloads),
      history_(history) {
    catalogue_.set_history(history);
    if (downloads_ != nullptr && history != nullptr) {
        // The callback captures this, which is why the destructor clears it.
        downloads_->set_download_ended(
            [this](const download::DownloadReport&) { catalogue_.refresh_marks(); });
    }
}

MainWindowEvents::~MainWindowEvents() {
    if (downloads_ != nullptr) downloads_->set_download_ended(nullptr);
}

void MainWindowEvents::main_window_created() {
    catalogue::version_check(ui_, reader_, configuration_.update_page_url,
                             configuration_.program_version);
    // Sets the search kind back to its first item once the window is made.
    ui_.set_chosen_item(ui::Window::main, ui::main_controls::search_kind, 0);
}

void MainWindowEvents::download_clicked() {
    if (downloads_ != nullptr)
        downloads_->download_link_clicked([this] { return novels_.current(); });
}

void MainWindowEvents::queue_selected() {
    if (queue_ == nullptr || !queue_->queue_novels) return;
    std::vector<site::Novel> chosen;
    for (const int row : ui_.selected_rows(ui::Window::main, ui::main_controls::list_view)) {
        // Rows past the end of the novel list are skipped, and an empty choice queues nothing.
        if (row < novels_.size()) chosen.push_back(novels_.at(row));
    }
    if (!chosen.empty()) queue_->queue_novels(chosen);
}

void MainWindowEvents::open_queue_window() {
    if (queue_ != nullptr && queue_->open_queue_window) queue_->open_queue_window();
}

void MainWindowEvents::open_library() {
    if (open_library_) open_library_();
}

void MainWindowEvents::read_current() {
    // An empty list has no current novel.
    if (!open_reader_ || history_ == nullptr || novels_.size() == 0) return;
    const site::Novel novel = novels_.current();
    const std::optional<history::Record> record =
        history_->record(configuration_.site_base_url, novel.id);
    // A missing record and any state other than complete both get the same notice, titled with the
    // novel's title.
    if (!record || record->state != history::State::complete) {
        ui_.message_box(text::gbk("这本小说还没有完整下载，下载完后才能阅读。"),
                        ui::style_information, novel.title);
        return;
    }
    open_reader_(*record);
}

}  // namespace lorevane::app
