#include "download/download_handlers.h"

#include <sys/stat.h>

#include <thread>
#include <utility>

#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::download {
namespace {

using ui::Window;
namespace names = ui::download_controls;

}  // namespace

// One download on its worker: the worker's session takes the window's settings but never runs
// the window's messages.
struct DownloadHandlers::Job {
    Job(const net::Session& window_session, history::History* history)
        : session(window_session, {}), download(session, history) {}

    net::Session session;
    NovelDownload download;
    std::thread thread;
};

DownloadHandlers::DownloadHandlers(ui::WindowOperations& ui, net::Session& session,
                                   std::string site_base_url, std::string fixed_folder)
    : ui_(ui),
      session_(session),
      reader_(session, std::move(site_base_url)),
      fixed_folder_(std::move(fixed_folder)) {}

DownloadHandlers::~DownloadHandlers() {
    stop_and_wait();
}

void DownloadHandlers::stop_and_wait() {
    if (!job_) return;
    job_->download.stop();
    if (job_->thread.joinable()) job_->thread.join();
    job_.reset();
}

void DownloadHandlers::download_link_clicked(const CurrentNovel& current_novel) {
    // Loading the window again would rewrite the address and title of the running download.
    if (job_) return;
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
    ui_.set_text(Window::download, names::folder,
                 ui_.browse_for_folder(text::gbk("选择存放位置"), {}));
}

void DownloadHandlers::window_created() {
    quit_on_stop_ = false;
}

void DownloadHandlers::download_clicked() {
    if (job_) return;
    // One level; the chosen folder is made by the download.
    ::mkdir(text::to_utf8(fixed_folder_).c_str(), 0755);
    if (running_changed_) running_changed_(true);
    ui_.set_progress(Window::download, names::progress, 0);
    shown_progress_ = 0;

    const NovelToDownload novel{reader_.site_base_url(),
                                novel_.id,
                                ui_.title(Window::download),
                                {novel_.time, novel_.size, novel_.author},
                                ui_.text(Window::download, names::folder),
                                ui_.text(Window::download, names::address)};
    job_ = std::make_unique<Job>(session_, history_);
    Job& job = *job_;
    job.download.set_progress([this, last = std::chrono::steady_clock::time_point{},
                               posted = 0](const FileDownloader& downloader) mutable {
        // The window hears of the bytes at most once an interval, and only of a new position.
        const auto position = static_cast<int>(downloader.percent_done());
        const auto now = std::chrono::steady_clock::now();
        if (position == posted || now - last < progress_interval_) return true;
        posted = position;
        last = now;
        ui_.post([this, position] { show_progress(position); });
        return true;
    });
    job.thread = std::thread([this, &job, novel] {
        DownloadReport report = job.download.run(novel);
        ui_.post([this, report = std::move(report)] { download_ended(report); });
    });
}

void DownloadHandlers::show_progress(int position) {
    if (!job_ || position == shown_progress_) return;
    ui_.set_progress(Window::download, names::progress, position);
    shown_progress_ = position;
}

void DownloadHandlers::download_ended(const DownloadReport& report) {
    if (!job_) return;
    job_->thread.join();
    job_.reset();
    if (report.outcome == Outcome::complete)
        ui_.set_progress(Window::download, names::progress, 100);
    if (running_changed_) running_changed_(false);
    if (report.outcome != Outcome::complete && report.outcome != Outcome::stopped)
        log_failure(report.reason);
    if (!report.record_error.empty()) {
        session_.log_note("the history could not record the download into " +
                          text::to_utf8(report.path) + ": " + text::to_utf8(report.record_error));
    }
    if (download_ended_) download_ended_(report);
    if (report.outcome == Outcome::stopped) {
        // The window was closed during the download: the program ends with it.
        if (quit_on_stop_) ui_.end_program(0);
    } else if (report.outcome == Outcome::complete) {
        ui_.message_box(text::gbk("下载完成!"), ui::style_information, text::gbk("提示"));
        // Once a run: a history that cannot record one download records none.
        if (!report.record_error.empty() && !told_record_error_) {
            told_record_error_ = true;
            ui_.message_box(text::gbk("文件已完整下载到 ") + report.path +
                                text::gbk("，但下载历史无法记录它：") + report.record_error,
                            ui::style_information, text::gbk("提示"));
        }
    } else {
        // A busy or foreign file, a refused reply, a transfer that broke off or a damaged
        // archive: the window would otherwise just vanish as after a success. The request log
        // has the reason.
        ui_.message_box(text::gbk("下载失败!"), ui::style_information, text::gbk("提示"));
    }
    ui_.destroy_window(Window::download);
    quit_on_stop_ = true;
}

void DownloadHandlers::log_failure(const std::string& reason) const {
    session_.log_note("download of " + text::to_utf8(ui_.text(Window::download, names::address)) +
                      " failed: " + text::to_utf8(reason));
}

bool DownloadHandlers::close_query() {
    if (!job_) return true;
    job_->download.stop();
    quit_on_stop_ = true;
    return false;
}

}  // namespace lorevane::download
