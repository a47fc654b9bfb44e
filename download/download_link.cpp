#include "catalogue/novel_row.h"
#include "download/download_handlers.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::download {

using ui::Window;

DownloadHandlers::DownloadHandlers(ui::WindowOperations& ui, FileDownloader& downloader,
                                   std::string site_base_url, std::string fixed_folder)
    : ui_(ui),
      downloader_(downloader),
      reader_(downloader.session(), std::move(site_base_url)),
      fixed_folder_(std::move(fixed_folder)) {}

void DownloadHandlers::download_link_clicked() {
    // Loading the window again would rewrite the address and title of the running download.
    if (downloader_.is_running() != 0) return;
    const site::DownloadPage page = reader_.download_page(catalogue::current_novel(ui_).id);
    if (page.answer.page_empty) return;
    ui_.load_window(Window::download);
    ui_.set_text(Window::download, ui::download_controls::address, page.address);
    // The window's created event ran in between: the title is that of the row current now.
    const site::Novel novel = catalogue::current_novel(ui_);
    ui_.set_title(Window::download, novel.title);
    novel_id_ = novel.id;
}

void DownloadHandlers::browse_clicked() {
    ui_.set_text(Window::download, ui::download_controls::folder,
                 ui_.browse_for_folder(text::gbk("选择存放位置")));
}

}  // namespace lorevane::download
