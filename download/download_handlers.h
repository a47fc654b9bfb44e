#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "download/novel_download.h"
#include "history/history.h"
#include "site/novel.h"
#include "site/reader.h"
#include "ui/window_operations.h"

// The handlers of the download: the main window's download button, which resolves the chosen
// novel's download address and opens the download window, and the events of that window,
// which run one novel's download on a worker thread.
namespace lorevane::download {

class DownloadHandlers {
  public:
    // `session` is the window's, through which the download page is read on the window's
    // thread; each download runs on a worker with a session of its own that takes its settings.
    // `site_base_url` is the site's scheme and host without a trailing "/"; `fixed_folder`
    // (GBK) is the folder that every download click creates if it is missing.
    DownloadHandlers(ui::WindowOperations& ui, net::Session& session, std::string site_base_url,
                     std::string fixed_folder);
    // Performs `stop_and_wait`.
    ~DownloadHandlers();
    DownloadHandlers(const DownloadHandlers&) = delete;
    DownloadHandlers& operator=(const DownloadHandlers&) = delete;

    // The main window's current novel, read each time it is needed; empty texts when none is
    // current.
    using CurrentNovel = std::function<site::Novel()>;

    // Click of 按钮_下载 in the main window. Ignored while a download runs.
    void download_link_clicked(const CurrentNovel& current_novel);

    // The download window's events.
    void window_created();
    void browse_clicked();
    // Starts the download on a worker and returns; its progress and its end come back as
    // posted events. Ignored while a download runs.
    void download_clicked();
    // The user asks to close the window: false refuses. During a download the download is
    // stopped and the program ends once the download has recorded its bytes.
    bool close_query();

    bool quit_on_stop() const { return quit_on_stop_; }
    bool running() const { return job_ != nullptr; }

    // At most one progress event per interval reaches the window; 1/30 s unless set.
    void set_progress_interval(std::chrono::milliseconds interval) {
        progress_interval_ = interval;
    }

    // The history that records each download when it starts and when it ends; none unless set.
    // It must outlive the handlers.
    void set_history(history::History* history) { history_ = history; }
    // Told once after each download click that was not ignored has ended (whole, failed,
    // stopped or busy), with what it came to, after the history has been written.
    using DownloadEnded = std::function<void(const DownloadReport& report)>;
    void set_download_ended(DownloadEnded download_ended) {
        download_ended_ = std::move(download_ended);
    }
    // Told true when a download starts and false when it has ended, on the window's thread.
    void set_running_changed(std::function<void(bool running)> running_changed) {
        running_changed_ = std::move(running_changed);
    }

    // Stops a running download and waits for its worker, which records its bytes: at the
    // program's exit. What it would have posted is not shown.
    void stop_and_wait();

  private:
    struct Job;
    // On the window's thread, once the worker has reported its end.
    void download_ended(const DownloadReport& report);
    void show_progress(int position);
    // Why the download failed (GBK), as a line of the session's request log.
    void log_failure(const std::string& reason) const;

    ui::WindowOperations& ui_;
    net::Session& session_;
    site::Reader reader_;
    std::string fixed_folder_;
    // The novel whose download window is open, as the list showed it: its id names the file
    // when its title gives none, and its time and size go to the history.
    site::Novel novel_;
    bool quit_on_stop_ = false;
    // Whether the user was told that the history could not record a download.
    bool told_record_error_ = false;
    int shown_progress_ = 0;
    std::chrono::milliseconds progress_interval_{33};
    history::History* history_ = nullptr;
    DownloadEnded download_ended_;
    std::function<void(bool)> running_changed_;
    std::unique_ptr<Job> job_;
};

}  // namespace lorevane::download
