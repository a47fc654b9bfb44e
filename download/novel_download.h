#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/download_record.h"
#include "download/file_downloader.h"
#include "history/history.h"
#include "net/request_failure.h"
#include "net/session.h"
#include "site/reader.h"

// One novel's download, the same for every front end: its download page, its file's name in
// its folder, the earlier file of an updated novel kept under its time, the file locked from
// before its first byte to its last record, the check that the file is not another novel's,
// the resume as the history allows, the records at the start and the end, the transfer and the
// proof that the file is whole. Texts are GBK.
namespace lorevane::download {

struct NovelToDownload {
    std::string site;    // the site's base address
    std::string id;      // the novel's id; names the file when its title gives no name
    std::string title;   // the file's name before the address's extension, and the record's title
    ListedAs listed;     // what the listing showed of the novel; empty when not known
    std::string folder;  // made when missing
    // The archive's address when the front end already read the download page; none: read it.
    std::optional<std::string> address;
};

enum class Outcome {
    complete,  // the file is whole
    damaged,   // the file arrived but is not whole; it was moved aside
    failed,    // the download page, the request, the reply or the file failed
    stopped,   // a stop ended it; the bytes stay for a resume
    busy,      // another download holds the file; nothing was touched
};

struct DownloadReport {
    Outcome outcome = Outcome::failed;
    // Whether the transfer ran: then the bytes, the full size and the record are the file's.
    bool transferred = false;
    std::string address;  // the archive's address, once known
    // The file: where it is, or where a damaged one was moved; empty when none was chosen.
    std::string path;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> full_size;
    std::string sha256;        // of a complete file
    bool encrypted = false;    // a complete archive whose entries' contents could not be checked
    double check_seconds = 0;  // from the last byte to the proof that the file is whole
    // Why it did not complete, for the log or a message; empty after a success or a stop.
    std::string reason;
    // The download page's answer when the page was read here and gave no address.
    std::optional<site::Answer> page_failure;
    // The request's numbered failure when the exchange with the server failed.
    std::optional<net::RequestFailure> request_failure;
    std::optional<pid_t> holder;  // the process that holds a busy file, when known
    std::string kept_earlier;     // where the earlier file of an updated novel now is
    // Why the history does not hold the download's records; empty when it does, or when there
    // is no history.
    std::string record_error;
};

class NovelDownload {
  public:
    // After each piece written, on the transferring thread; false stops the transfer.
    using Progress = std::function<bool(const FileDownloader& downloader)>;

    // Transfers go through `session`; `history` (none: nothing recorded) must be safe to use
    // from the thread that runs the download. Both must outlive the download.
    NovelDownload(net::Session& session, history::History* history);
    NovelDownload(const NovelDownload&) = delete;
    NovelDownload& operator=(const NovelDownload&) = delete;

    void set_progress(Progress progress) { progress_ = std::move(progress); }
    // How long a record that another program's lock on the history holds up is tried again;
    // a minute unless set.
    void set_record_patience(std::chrono::milliseconds patience) { patience_ = patience; }

    // Runs the whole download on the calling thread and tells how it ended.
    DownloadReport run(const NovelToDownload& novel);

    // From any thread: the running download ends as stopped at its next piece or wait, with
    // its bytes kept and recorded. A download page being read is the session's to abandon.
    void stop();
    bool stopping() const { return stopping_; }

  private:
    DownloadReport transfer(const NovelToDownload& novel, DownloadReport report);

    net::Session& session_;
    history::History* history_;
    Progress progress_;
    std::chrono::milliseconds patience_ = std::chrono::seconds(60);
    FileDownloader downloader_;
    std::atomic<bool> stopping_{false};
};

}  // namespace lorevane::download
