#pragma once

#include <optional>
#include <string>

#include "download/file_downloader.h"
#include "history/history.h"

// What the download history knows and is told of one novel's download, the same for both
// front ends. Texts are GBK.
namespace lorevane::download {

// The novel's record as its download stands: the file (where a damaged one was moved, when it
// was), its bytes, what is known of the server's file, the state its ending gives, and the note
// of a complete archive whose entries are encrypted.
history::Record download_record(const std::string& site, const std::string& id,
                                const std::string& title, const FileDownloader& downloader);

// What the listing showed of a novel when its download started (GBK; empty when not known).
struct ListedAs {
    std::string time;
    std::string size;
    std::string author;
};

// The record of a download as it starts: download_record's, with what the listing showed.
history::Record started_record(const std::string& site, const std::string& id,
                               const std::string& title, const FileDownloader& downloader,
                               const ListedAs& listed);

// When the history records the file at `path` as another novel's (or another site's), the
// reason not to write into it, naming that novel; none otherwise.
std::optional<std::string> foreign_file(const history::History& history, const std::string& site,
                                        const std::string& id, const std::string& path);

// Before a download of the novel into `path`: when the history records a complete download of
// it at `path`, still there with its recorded size, and the listing now shows the novel with
// another time or size (`listed_time`, `listed_size`), the file is renamed beside itself to
// "<name>.<recorded listing time><extension>" (the time made safe for a file name; see
// rename_beside) and its record follows it. So the new download starts a new file and the
// earlier one is kept. The kept file's path (GBK); none when nothing was renamed.
std::optional<std::string> keep_earlier_download(history::History& history, const std::string& site,
                                                 const std::string& id,
                                                 const std::string& listed_time,
                                                 const std::string& listed_size,
                                                 const std::string& path);

// What a look at a complete download's file finds: whole (there, with the recorded size and
// SHA-256, and read to its end as an archive), missing, or damaged.
enum class Finding { whole, missing, damaged };
struct Verification {
    Finding finding = Finding::whole;
    std::string problem;  // why it is missing or damaged, in a few words (UTF-8)
    // Whole, and an archive whose entries are encrypted: their contents were not checked.
    bool encrypted = false;
};
Verification verify_download(const history::Record& record);
// 完好, 缺失, 损坏 (UTF-8).
const char* finding_label(Finding finding);

// Tells the downloader what the history knows of the server's file behind the novel's partial or
// complete file at the downloader's path, so that a resume continues only that file: a file the
// site has replaced since comes again whole.
void resume_from_history(const history::History& history, const std::string& site,
                         const std::string& id, FileDownloader& downloader);

}  // namespace lorevane::download
