/*
 * Builds, checks and acts on the history record of one novel's download. download_record turns a
 * FileDownloader's end state into a Record, and started_record adds what the listing showed.
 * Before writing to a path, foreign_file says whether the path belongs to another novel, and
 * keep_earlier_download may rename a complete earlier file so it is kept and its record follows
 * it. verify_download rechecks a recorded file, and resume_from_history gives the downloader the
 * recorded validator and full size before a resume.
 */
#include "download/download_record.h"

#include <sys/stat.h>

#include <optional>

#include "download/archive_check.h"
#include "download/safe_file_name.h"
#include "download/streaming_check.h"
#include "history/record_status.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// Stopped, failed and not-yet-ended downloads all map to partial, so their bytes count as a file
// to resume.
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
    // A damaged file moved aside is recorded where it now lies, not at the path it was written to.
    record.path = downloader.moved_to().empty() ? downloader.file_path() : downloader.moved_to();
    record.bytes = downloader.downloaded_bytes();
    record.full_size = downloader.full_size();
    // Example: full_size unknown and total_bytes 5000 gives 5000; a total of 0 leaves it unset.
    if (!record.full_size && downloader.total_bytes() > 0)
        record.full_size = downloader.total_bytes();
    record.state = state_of(downloader.ending());
    record.sha256 = downloader.sha256();
    record.validator = downloader.validator();
    if (downloader.encrypted()) record.note = std::string(history::encrypted_note);
    return record;
}

history::Record started_record(const std::string& site, const std::string& id,
                               const std::string& title, const FileDownloader& downloader,
                               const ListedAs& listed) {
    history::Record record = download_record(site, id, title, downloader);
    record.listing_time = listed.time;
    record.listing_size = listed.size;
    record.author = listed.author;
    return record;
}

std::optional<std::string> foreign_file(const history::History& history, const std::string& site,
                                        const std::string& id, const std::string& path) {
    const std::optional<history::Record> owner = history.record_at(path);
    // No record at the path, or a record of this same site and novel, means the file is not
    // foreign.
    if (!owner || (owner->site == site && owner->id == id)) return std::nullopt;
    std::string reason = path + " is the file of novel " + owner->id + " (" + owner->title + ")";
    if (owner->site != site) reason += " of " + owner->site;
    return reason + "; it is left as it is";
}

std::optional<std::string> keep_earlier_download(history::History& history, const std::string& site,
                                                 const std::string& id,
                                                 const std::string& listed_time,
                                                 const std::string& listed_size,
                                                 const std::string& path) {
    std::optional<history::Record> record = history.record(site, id);
    // The rename happens only for a complete record at this same path whose listing time or size
    // has since changed.
    if (!record || record->state != history::State::complete || record->path != path ||
        !history::listing_changed(record->listing_time, record->listing_size, listed_time,
                                  listed_size))
        return std::nullopt;
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is not taken for the file. A file of
    // another size is not the complete download and is not kept.
    if (::lstat(text::to_utf8(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size != record->bytes)
        return std::nullopt;
    // Names the kept file after the recorded listing time, or after the recorded size when no time
    // was recorded.
    const std::string when =
        record->listing_time.empty() ? record->listing_size : record->listing_time;
    // Built step by step: GCC's -Wrestrict takes "." + a returned string at -O2 for an overlap.
    std::string suffix(1, '.');
    suffix += safe_name_part(when);
    std::string error;
    const std::string kept = rename_beside(path, suffix, error);
    // A failed rename leaves both the file and the record untouched, and the error text is
    // dropped.
    if (kept.empty()) return std::nullopt;
    record->path = kept;
    // Writes the record back so the history points at the renamed file.
    history.download_ended(*record);
    return kept;
}

Verification verify_download(const history::Record& record) {
    struct stat status {};
    if (::lstat(text::to_utf8(record.path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {Finding::missing, "the file is not there"};
    if (status.st_size != record.bytes) {
        return {Finding::damaged, "it holds " + std::to_string(status.st_size) +
                                      " bytes, not the " + std::to_string(record.bytes) +
                                      " recorded"};
    }
    // The hash and the forward read of the archive take the file in one read; it is read
    // through again only when the forward read cannot vouch for it.
    std::optional<ArchiveCheck> streamed;
    // Without a recorded hash, the separate archive read alone decides whether the file is whole.
    if (!record.sha256.empty()) {
        HashedFile hashed = hash_and_check(record.path, record.bytes);
        if (hashed.sha256 != record.sha256)
            return {Finding::damaged, "its SHA-256 is not the one recorded"};
        // Keeps the archive check made during the hashing read, so check_archive below runs only
        // when no hash was recorded.
        streamed = std::move(hashed.check);
    }
    const ArchiveCheck archive =
        streamed ? std::move(*streamed) : check_archive(record.path, record.bytes);
    if (!archive.whole) return {Finding::damaged, archive.problem};
    return {Finding::whole, {}, archive.encrypted};
}

const char* finding_label(Finding finding) {
    switch (finding) {
        case Finding::whole:
            return "完好";
        case Finding::missing:
            return "缺失";
        case Finding::damaged:
            return "损坏";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

void resume_from_history(const history::History& history, const std::string& site,
                         const std::string& id, FileDownloader& downloader) {
    const std::optional<history::Record> record = history.record(site, id);
    // A record at another path describes another file, so its validator must not steer this
    // resume.
    if (!record ||
        (record->state != history::State::partial && record->state != history::State::complete) ||
        record->path != downloader.file_path())
        return;
    downloader.set_resume_source(record->validator, record->full_size);
}

}  // namespace lorevane::download
