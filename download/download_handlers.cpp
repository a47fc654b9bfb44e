#include "download/download_handlers.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "download/download_record.h"
#include "download/safe_file_name.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::download {
namespace {

using ui::Window;
namespace names = ui::download_controls;

}  // namespace

std::string download_window_path(const ui::WindowOperations& ui, const std::string& address,
                                 std::string_view fallback_name) {
    return ui.text(Window::download, names::folder) + "/" +
           download_file_name(ui.title(Window::download), address_extension(address),
                              fallback_name);
}

DownloadHandlers::DownloadHandlers(ui::WindowOperations& ui, FileDownloader& downloader,
                                   std::string site_base_url, std::string fixed_folder)
    : ui_(ui),
      downloader_(downloader),
      reader_(downloader.session(), std::move(site_base_url)),
      fixed_folder_(std::move(fixed_folder)) {}

void DownloadHandlers::download_link_clicked(const CurrentNovel& current_novel) {
    // Loading the window again would rewrite the address and title of the running download.
    if (downloader_.is_running() != 0) return;
    const site::DownloadPage page = reader_.download_page(current_novel().id);
    if (page.answer.page_empty) return;
    ui_.load_window(Window::download);
    ui_.set_text(Window::download, names::address, page.address);
    // The window's created event ran in between: the title is that of the novel current now.
    const site::Novel novel = current_novel();
    ui_.set_title(Window::download, novel.title);
    novel_ = novel;
}

void DownloadHandlers::browse_clicked() {
    ui_.set_text(Window::download, names::folder, ui_.browse_for_folder(text::gbk("选择存放位置")));
}

void DownloadHandlers::window_created() {
    quit_on_stop_ = false;
}

void DownloadHandlers::download_clicked() {
    // A click let through by the progress call's message processing would restart the
    // downloader in the middle of its transfer.
    if (downloader_.is_running() != 0) return;
    // One level; a failure shows later, when the file cannot be opened.
    ::mkdir(text::to_utf8(fixed_folder_).c_str(), 0755);
    ui_.set_progress(Window::download, names::progress, 0);
    shown_progress_ = 0;
    last_messages_ = std::chrono::steady_clock::now();

    const std::string address = ui_.text(Window::download, names::address);
    std::string path = download_window_path(ui_, address, novel_.id);
    // The site changed the novel since its file was downloaded: that file stays, under its time.
    if (history_ != nullptr)
        keep_earlier_download(*history_, reader_.site_base_url(), novel_.id, novel_.time,
                              novel_.size, path);
    const bool prepared = downloader_.prepare(address, path);
    const std::optional<std::string> foreign =
        prepared && history_ != nullptr
            ? foreign_file(*history_, reader_.site_base_url(), novel_.id, path)
            : std::nullopt;
    if (!prepared || foreign) {
        downloader_.stop();
        log_failure(foreign ? *foreign : downloader_.failure_text());
        if (download_ended_) download_ended_();
        ui_.message_box(text::gbk("下载失败!"), ui::style_information, text::gbk("提示"));
    } else {
        if (history_ != nullptr) {
            resume_from_history(*history_, reader_.site_base_url(), novel_.id, downloader_);
            history_->download_started(started_record(reader_.site_base_url(), novel_.id,
                                                      ui_.title(Window::download), downloader_,
                                                      {novel_.time, novel_.size, novel_.author}));
        }
        end_told_ = false;
        const bool whole =
            downloader_.transfer([this] { download_progress(); }, [this] { download_stopped(); });
        tell_end();
        if (whole) {
            ui_.set_progress(Window::download, names::progress, 100);
            ui_.message_box(text::gbk("下载完成!"), ui::style_information, text::gbk("提示"));
        } else if (downloader_.ending() != Ending::stopped) {
            // A transfer that broke off, a refused reply or a damaged archive: the window would
            // otherwise just vanish as after a success. The request log has the reason.
            log_failure(downloader_.failure_text());
            ui_.message_box(text::gbk("下载失败!"), ui::style_information, text::gbk("提示"));
        }
    }
    ui_.destroy_window(Window::download);
    downloader_.stop();
    quit_on_stop_ = true;
}

void DownloadHandlers::log_failure(const std::string& reason) const {
    downloader_.session().log_note("download of " +
                                   text::to_utf8(ui_.text(Window::download, names::address)) +
                                   " failed: " + text::to_utf8(reason));
}

void DownloadHandlers::tell_end() {
    if (end_told_) return;
    end_told_ = true;
    // A failed or stopped transfer leaves a partial file, which the next click resumes.
    if (history_ != nullptr) {
        history_->download_ended(download_record(reader_.site_base_url(), novel_.id,
                                                 ui_.title(Window::download), downloader_));
    }
    if (download_ended_) download_ended_();
}

void DownloadHandlers::download_progress() {
    const auto position = static_cast<std::int32_t>(downloader_.percent_done());
    if (position != shown_progress_) {
        ui_.set_progress(Window::download, names::progress, position);
        shown_progress_ = position;
    }
    // While bytes flow, messages run at most every interval, so that a fast download is not
    // slowed by the window; while the transfer waits for bytes, it lets them run itself.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_messages_ < messages_interval_) return;
    ui_.process_pending_messages();
    last_messages_ = std::chrono::steady_clock::now();
}

void DownloadHandlers::download_stopped() {
    // Ending the program does not return to the click that started the transfer.
    tell_end();
    if (quit_on_stop_) ui_.end_program(0);
}

bool DownloadHandlers::close_query() {
    if (downloader_.is_running() == 0) return true;
    downloader_.stop();
    quit_on_stop_ = true;
    return false;
}

}  // namespace lorevane::download
