#pragma once

#include <optional>
#include <string>

#include "download/file_downloader.h"
#include "history/history.h"

// What the download history knows and is told of one novel's download, the same for both
// front ends. Texts are GBK.
namespace lorevane::download {

// The novel's record as its download stands: the file (where a damaged one was moved, when it
// was), its bytes, what is known of the server's file, and the state its ending gives.
history::Record download_record(const std::string& site, const std::string& id,
                                const std::string& title, const FileDownloader& downloader);

// When the history records the file at `path` as another novel's (or another site's), the
// reason not to write into it, naming that novel; none otherwise.
std::optional<std::string> foreign_file(const history::History& history, const std::string& site,
                                        const std::string& id, const std::string& path);

// Tells the downloader what the history knows of the server's file behind the novel's partial
// file at `path`, so that a resume continues only that file.
void resume_from_history(const history::History& history, const std::string& site,
                         const std::string& id, FileDownloader& downloader);

}  // namespace lorevane::download
