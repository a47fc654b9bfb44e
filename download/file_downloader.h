#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "download/sha256_hasher.h"
#include "download/streaming_check.h"
#include "net/file_descriptor.h"
#include "net/request_failure.h"
#include "net/session.h"

// Fetches one address into one local file and resumes: an existing file keeps its bytes and
// the server is asked for the rest with a byte range, on condition that the server's file is
// still the one those bytes came from. A transfer is whole only when the file is proven whole.
// Texts are GBK.
namespace lorevane::download {

// How the last transfer ended.
enum class Ending {
    none,      // no transfer yet since `prepare`
    complete,  // the file is whole: an archive read to its end (an encrypted one's structure),
               // or the server's full size
    damaged,   // the bytes arrived but the file is not whole; it was moved aside
    failed,    // the request or the reply failed, or the file could not be written
    stopped,   // a stop request ended it
};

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

// The absolute form of a GBK path, made once so that it names the same file from any folder.
std::string absolute_path(const std::string& gbk_path);

class FileDownloader {
  public:
    using Notification = std::function<void()>;

    // Every transfer goes through `session`, which must outlive the downloader.
    explicit FileDownloader(net::Session& session);
    // Performs `stop`.
    ~FileDownloader();
    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    // Every field duplicated; the copy holds a descriptor of its own for the same open file and
    // goes through the same session.
    std::unique_ptr<FileDownloader> copy() const;

    net::Session& session() const { return session_; }

    // Checks the address, works out the request, and opens the file at `path` (kept if it
    // exists, created if not) at its end. The caller names the file (see download_file_name);
    // the path is made absolute and handed back in `path`. False when the address is not http
    // or https, or the file cannot be opened as a regular file (a symbolic link is not
    // followed).
    bool prepare(const std::string& url, std::string& path);

    // What is known of the server's file that the bytes on disk came from: its validator
    // (ETag, else Last-Modified) and its full size. A resume asks the server to send the rest
    // only if its file is still that one, and starts over otherwise. Forgotten by `prepare`.
    void set_resume_source(std::string validator, std::optional<std::int64_t> full_size);

    // Requests the address from the file's length on, through the proxy that the session's
    // rule names for it, and writes what the reply's status and head allow, calling
    // `on_progress` after each piece of at most 10240 bytes. When the body has ended (or the
    // server said the file is whole) the file is checked: an archive is read to its end, any
    // file must have the server's full size. True when it is whole; a file that is not is moved
    // aside (see `moved_to`). False on any failure, and after a stop request, once `on_stopped`
    // has been called. The file is closed at the end; what was written stays.
    bool transfer(const Notification& on_progress, const Notification& on_stopped);

    // Called once the server's reply to a transfer has been taken, with `validator` and
    // `full_size` telling its file: what a resume after a crash needs recorded at once.
    void set_on_reply(Notification on_reply) { on_reply_ = std::move(on_reply); }

    Ending ending() const { return ending_; }
    // The server's file's validator and full size, as the last reply told them (or as given to
    // `set_resume_source` when no reply told them): what a later resume needs.
    const std::string& validator() const { return validator_; }
    std::optional<std::int64_t> full_size() const { return full_size_; }
    // The SHA-256 of a complete file, lower-case hexadecimal; empty otherwise.
    const std::string& sha256() const { return sha256_; }
    // Whether the complete file is an archive whose entries are encrypted: its structure was read
    // through, their contents could not be checked.
    bool encrypted() const { return encrypted_; }
    // Where a damaged file was moved; empty when none was.
    const std::string& moved_to() const { return moved_to_; }
    // Seconds from the last byte to the ending of a whole file: the hash's last block, the check.
    double check_seconds() const { return check_seconds_; }
    // Whether the last ending was decided by the check as the bytes arrived, without reading the
    // file through again.
    bool checked_as_it_arrived() const { return checked_as_it_arrived_; }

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
    // The request's numbered failure when the last transfer failed because its exchange with
    // the server did (see net::network_failure); none when it failed otherwise (a refused reply,
    // a page for the archive, the file), and after a success or a stop.
    std::optional<net::RequestFailure> request_failure() const { return request_failure_; }
    // Asks a running transfer to end and closes an open file.
    void stop();
    // Asks the transfer to end at its next piece or wait, from any thread; it closes the file
    // itself. A stop asked for before `transfer` begins ends it at once; `prepare` forgets it.
    void request_stop() { stop_requested_ = 1; }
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
    // Checks the file whose body ended and sets the ending; true when it is whole.
    bool finish_whole();

    net::FileDescriptor file_;
    std::int64_t downloaded_ = 0;
    std::string request_url_;
    std::int64_t total_ = 0;
    int running_ = 0;
    std::atomic<int> stop_requested_{0};
    std::string name_from_url_;
    std::string extension_from_url_;
    std::string path_;
    std::int64_t start_time_ = 0;
    std::string failure_text_;
    std::optional<net::RequestFailure> request_failure_;
    std::string validator_;
    std::optional<std::int64_t> full_size_;
    Ending ending_ = Ending::none;
    std::string sha256_;
    bool encrypted_ = false;
    std::string moved_to_;
    double check_seconds_ = 0;
    bool checked_as_it_arrived_ = false;
    // Reads the archive forward from the blocks the hasher is done with; made with the hasher,
    // which must end first.
    std::unique_ptr<StreamingCheck> streaming_check_;
    // Hashes the file's bytes as they are written.
    std::unique_ptr<Sha256Hasher> hasher_;
    Notification on_reply_;

    net::Session& session_;
};

}  // namespace lorevane::download
