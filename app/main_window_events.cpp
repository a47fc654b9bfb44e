#include "app/main_window_events.h"

#include <utility>

#include "app/program_resources.h"
#include "catalogue/version_check.h"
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
      downloads_(downloads) {
    catalogue_.set_history(history);
    if (downloads_ != nullptr && history != nullptr) {
        downloads_->set_download_ended([this] { catalogue_.refresh_marks(); });
    }
}

MainWindowEvents::~MainWindowEvents() {
    if (downloads_ != nullptr) downloads_->set_download_ended(nullptr);
}

void MainWindowEvents::main_window_created() {
    catalogue::version_check(ui_, reader_, configuration_.update_page_url,
                             configuration_.program_version);
    ui_.set_chosen_item(ui::Window::main, ui::main_controls::search_kind, 0);
}

void MainWindowEvents::download_clicked() {
    if (downloads_ != nullptr)
        downloads_->download_link_clicked([this] { return novels_.current(); });
}

}  // namespace lorevane::app
