#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/session.h"
#include "ui/window_operations.h"

// Fetches one address into one local file and resumes: an existing file keeps its bytes and
// the server is asked for the rest with a byte range. Texts are GBK.
namespace lorevane::download {

// A local calendar date and time of day, to the second.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

class FileDownloader {
  public:
    using Notification = std::function<void()>;

    // Every transfer goes through `session`, which must outlive the downloader. `windows`
    // gives the download window's folder and title to `prepare` when no path is given; without
    // it such a `prepare` fails.
    explicit FileDownloader(net::Session& session, const ui::WindowOperations* windows = nullptr);
    // Performs `stop`.
    ~FileDownloader();
    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    // Every field duplicated; the copy holds a descriptor of its own for the same open file and
    // goes through the same session.
    std::unique_ptr<FileDownloader> copy() const;

    net::Session& session() const { return session_; }

    // Checks the address, works out the request and the file, and opens the file (kept if it
    // exists, created if not) at its end. Without `path_given` the path is the download
    // window's folder, "/", its title and the address's extension, the last two made safe,
    // with `fallback_name` (the novel's id) in place of a title that gives no name of a file
    // inside the folder, and is handed back in `path`. False when the address is not http or
    // https or the file cannot be opened as a regular file.
    bool prepare(const std::string& url, std::string& path, bool path_given,
                 std::string_view fallback_name = {});

    // Requests the address from the file's length on, through the proxy that the session's
    // rule names for it, and writes what the reply's status and head allow, calling
    // `on_progress` after each piece of at most 10240 bytes. True when the server ended the
    // body of a reply that was written (or said the file is whole); false on any failure, and
    // after a stop request, once `on_stopped` has been called. The file is closed at the end;
    // what was written stays.
    bool transfer(const Notification& on_progress, const Notification& on_stopped);

    std::int64_t downloaded_bytes() const { return downloaded_; }
    std::int64_t total_bytes() const { return total_; }
    std::string url_file_name() const { return name_from_url_; }
    std::string url_extension() const { return extension_from_url_; }
    // downloaded × 100 ÷ total, truncated; 0 while the total is 0.
    std::int64_t percent_done() const;
    std::int64_t elapsed_seconds() const;
    std::string file_path() const { return path_; }
    // Why the last `prepare` or `transfer` failed, for a message: the address or file that
    // could not be used, the reply rule that refused the server's answer, the write error, or
    // the request's numbered failure. Empty after a success or a stop.
    std::string failure_text() const { return failure_text_; }
    // Asks a running transfer to end and closes an open file.
    void stop();
    int is_running() const { return running_; }

    // Every byte of the text's UTF-8 form as "%XX" (upper-case hex); empty text when the
    // text is not GBK.
    static std::string url_encode(const std::string& text);
    // Seconds from the local date-time 1970-01-01 08:00:00 to the local date-time now.
    static std::int64_t unix_now();
    // The local date-time 1970-01-01 08:00:00 plus `seconds`.
    static DateTime unix_to_time(std::int32_t seconds);

  private:
    void close_file();

    int file_ = -1;
    std::int64_t downloaded_ = 0;
    std::string request_url_;
    std::int64_t total_ = 0;
    int running_ = 0;
    int stop_requested_ = 0;
    std::string name_from_url_;
    std::string extension_from_url_;
    std::string path_;
    std::int64_t start_time_ = 0;
    std::string failure_text_;

    net::Session& session_;
    const ui::WindowOperations* windows_;
};

}  // namespace lorevane::download
