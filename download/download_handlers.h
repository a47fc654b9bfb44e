#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "download/file_downloader.h"
#include "history/history.h"
#include "site/novel.h"
#include "site/reader.h"
#include "ui/window_operations.h"

// The handlers of the download: the main window's download button, which resolves the chosen
// novel's download address and opens the download window, and the events of that window,
// which run one download through the program's downloader.
namespace lorevane::download {

// Where the download window's file goes: its folder, "/", and the name that its title and the
// address's extension give (see download_file_name), `fallback_name` (the novel's id) standing
// in for a title that gives none.
std::string download_window_path(const ui::WindowOperations& ui, const std::string& address,
                                 std::string_view fallback_name);

class DownloadHandlers {
  public:
    // `site_base_url` is the site's scheme and host without a trailing "/"; `fixed_folder`
    // (GBK) is the folder that every download click creates if it is missing.
    DownloadHandlers(ui::WindowOperations& ui, FileDownloader& downloader,
                     std::string site_base_url, std::string fixed_folder);

    // The main window's current novel, read each time it is needed; empty texts when none is
    // current.
    using CurrentNovel = std::function<site::Novel()>;

    // Click of 按钮_下载 in the main window. Ignored while a transfer runs.
    void download_link_clicked(const CurrentNovel& current_novel);

    // The download window's events.
    void window_created();
    void browse_clicked();
    // Ignored while a transfer runs.
    void download_clicked();
    // The user asks to close the window: false refuses. During a transfer the transfer is
    // stopped and the program ends once the transfer has seen the stop.
    bool close_query();

    bool quit_on_stop() const { return quit_on_stop_; }

    // How often the progress call lets pending window messages run while bytes flow; 10 ms
    // unless set.
    void set_messages_interval(std::chrono::milliseconds interval) {
        messages_interval_ = interval;
    }

    // The history that records each download when it starts and when it ends; none unless set.
    // It must outlive the handlers.
    void set_history(history::History* history) { history_ = history; }
    // Called once after each download click that was not ignored has ended (whole, failed or
    // stopped), after the history has been written.
    void set_download_ended(std::function<void()> download_ended) {
        download_ended_ = std::move(download_ended);
    }

  private:
    void download_progress();
    void download_stopped();
    // Writes the end of the running download to the history and tells it, once per download.
    void tell_end();
    // Why the download failed (GBK), as a line of the session's request log.
    void log_failure(const std::string& reason) const;

    ui::WindowOperations& ui_;
    FileDownloader& downloader_;
    site::Reader reader_;
    std::string fixed_folder_;
    // The novel whose download window is open, as the list showed it: its id names the file
    // when its title gives none, and its time and size go to the history.
    site::Novel novel_;
    bool quit_on_stop_ = false;
    int shown_progress_ = 0;
    std::chrono::milliseconds messages_interval_{10};
    std::chrono::steady_clock::time_point last_messages_{};
    history::History* history_ = nullptr;
    // Whether the running download's end has been told.
    bool end_told_ = false;
    std::function<void()> download_ended_;
};

}  // namespace lorevane::download
