#include "download/download_record.h"

namespace lorevane::download {
namespace {

history::State state_of(Ending ending) {
    switch (ending) {
        case Ending::complete:
            return history::State::complete;
        case Ending::damaged:
            return history::State::damaged;
        default:
            return history::State::partial;
    }
}

}  // namespace

history::Record download_record(const std::string& site, const std::string& id,
                                const std::string& title, const FileDownloader& downloader) {
    history::Record record;
    record.site = site;
    record.id = id;
    record.title = title;
    record.path = downloader.moved_to().empty() ? downloader.file_path() : downloader.moved_to();
    record.bytes = downloader.downloaded_bytes();
    record.full_size = downloader.full_size();
    if (!record.full_size && downloader.total_bytes() > 0)
        record.full_size = downloader.total_bytes();
    record.state = state_of(downloader.ending());
    record.sha256 = downloader.sha256();
    record.validator = downloader.validator();
    return record;
}

std::optional<std::string> foreign_file(const history::History& history, const std::string& site,
                                        const std::string& id, const std::string& path) {
    const std::optional<history::Record> owner = history.record_at(path);
    if (!owner || (owner->site == site && owner->id == id)) return std::nullopt;
    std::string reason = path + " is the file of novel " + owner->id + " (" + owner->title + ")";
    if (owner->site != site) reason += " of " + owner->site;
    return reason + "; it is left as it is";
}

void resume_from_history(const history::History& history, const std::string& site,
                         const std::string& id, FileDownloader& downloader) {
    const std::optional<history::Record> record = history.record(site, id);
    if (!record || record->state != history::State::partial ||
        record->path != downloader.file_path())
        return;
    downloader.set_resume_source(record->validator, record->full_size);
}

}  // namespace lorevane::download
