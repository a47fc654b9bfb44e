#include "catalogue/catalogue.h"
#include "catalogue/site_patterns.h"
#include "download/download_handlers.h"
#include "net/page_fetch.h"
#include "pattern/regex_object.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::download {

using ui::Window;

DownloadHandlers::DownloadHandlers(ui::WindowOperations& ui, FileDownloader& downloader,
                                   std::string site_base_url, std::string fixed_folder)
    : ui_(ui),
      downloader_(downloader),
      site_base_url_(std::move(site_base_url)),
      fixed_folder_(std::move(fixed_folder)) {}

void DownloadHandlers::download_link_clicked() {
    // Loading the window again would rewrite the address and title of the running download.
    if (downloader_.is_running() != 0) return;
    namespace list = ui::main_controls;
    pattern::RegexObject regex;
    const auto cell_of_current_row = [this](int column) {
        const int row = ui_.current_row(Window::main, list::list_view);
        return ui_.cell(Window::main, list::list_view, row, column);
    };
    const std::string page = net::fetch_page_text(
        downloader_.session(),
        site_base_url_ + "/download.php?id=" + cell_of_current_row(catalogue::link_suffix_column));
    if (page.empty()) return;
    regex.create(catalogue::download_link_pattern(), page);
    ui_.load_window(Window::download);
    ui_.set_text(Window::download, ui::download_controls::address, regex.submatch_text(1, 1));
    ui_.set_title(Window::download, cell_of_current_row(catalogue::title_column));
    novel_id_ = cell_of_current_row(catalogue::link_suffix_column);
}

void DownloadHandlers::browse_clicked() {
    ui_.set_text(Window::download, ui::download_controls::folder,
                 ui_.browse_for_folder(text::gbk("选择存放位置")));
}

}  // namespace lorevane::download
