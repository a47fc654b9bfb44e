#include "download/novel_download.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "download/file_lock.h"
#include "download/record_writer.h"
#include "download/safe_file_name.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// How long the reply's first bytes wait for the record of its validator.
constexpr std::chrono::seconds reply_record_wait{2};

Outcome outcome_of(Ending ending) {
    switch (ending) {
        case Ending::complete:
            return Outcome::complete;
        case Ending::damaged:
            return Outcome::damaged;
        case Ending::stopped:
            return Outcome::stopped;
        case Ending::failed:
        case Ending::none:
            break;
    }
    return Outcome::failed;
}

std::string page_failure_reason(const site::Answer& answer) {
    if (answer.unreachable()) {
        std::string reason = net::failure_message(*answer.failure);
        if (!answer.error_text.empty()) reason += ": " + answer.error_text;
        return reason;
    }
    if (answer.error_status())
        return "the download page was answered \"" + answer.status_text + "\"";
    return "the download page has no download links";
}

// The empty file that the lock made goes again when the download is refused before its first
// byte, so that a refusal leaves the folder as it was.
void remove_if_made(const FileLock& lock, const std::string& path) {
    if (!lock.made_file()) return;
    const std::string local = text::to_utf8(path);
    struct stat status {};
    if (::lstat(local.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        ::unlink(local.c_str());
}

DownloadReport refused(DownloadReport report, Outcome outcome, std::string reason) {
    report.outcome = outcome;
    report.reason = std::move(reason);
    return report;
}

}  // namespace

NovelDownload::NovelDownload(net::Session& session, history::History* history)
    : session_(session), history_(history), downloader_(session) {}

void NovelDownload::stop() {
    stopping_ = true;
    downloader_.request_stop();
}

DownloadReport NovelDownload::run(const NovelToDownload& novel) {
    DownloadReport report;
    if (novel.address) {
        report.address = *novel.address;
    } else {
        const site::DownloadPage page = site::Reader(session_, novel.site).download_page(novel.id);
        if (stopping_) return refused(std::move(report), Outcome::stopped, {});
        if (page.address.empty()) {
            report.page_failure = page.answer;
            report.request_failure = page.answer.unreachable() ? page.answer.failure : std::nullopt;
            return refused(std::move(report), Outcome::failed, page_failure_reason(page.answer));
        }
        report.address = page.address;
    }
    std::error_code ignored;
    std::filesystem::create_directories(text::to_utf8(novel.folder), ignored);
    report.path =
        absolute_path(novel.folder + "/" +
                      download_file_name(novel.title, address_extension(report.address), novel.id));
    return transfer(novel, std::move(report));
}

DownloadReport NovelDownload::transfer(const NovelToDownload& novel, DownloadReport report) {
    auto lock = std::make_unique<FileLock>(report.path);
    const auto not_locked = [&report](const FileLock& held) {
        report.holder = held.holder();
        return refused(std::move(report),
                       held.state() == FileLock::State::busy ? Outcome::busy : Outcome::failed,
                       held.error());
    };
    if (!*lock) return not_locked(*lock);
    if (history_ != nullptr) {
        // The site changed the novel since its file was downloaded: that file stays, under its
        // time, and the download starts a new file in its place, locked anew.
        if (std::optional<std::string> kept =
                keep_earlier_download(*history_, novel.site, novel.id, novel.listed.time,
                                      novel.listed.size, report.path)) {
            report.kept_earlier = std::move(*kept);
            lock = std::make_unique<FileLock>(report.path);
            if (!*lock) return not_locked(*lock);
        }
    }
    std::optional<RecordWriter> records;
    std::string path = report.path;
    if (!downloader_.prepare(report.address, path)) {
        remove_if_made(*lock, report.path);
        return refused(std::move(report), Outcome::failed, downloader_.failure_text());
    }
    report.path = path;
    if (history_ != nullptr) {
        if (std::optional<std::string> foreign =
                foreign_file(*history_, novel.site, novel.id, report.path)) {
            downloader_.stop();
            remove_if_made(*lock, report.path);
            return refused(std::move(report), Outcome::failed, std::move(*foreign));
        }
        resume_from_history(*history_, novel.site, novel.id, downloader_);
        // The records go to the history on a thread of their own: a history that another
        // program holds never holds up the transfer.
        records.emplace(*history_, patience_);
        records->write(
            RecordWriter::Kind::started,
            started_record(novel.site, novel.id, novel.title, downloader_, novel.listed));
        // The server's validator and full size, recorded as soon as its reply tells them, so
        // that a resume after a crash asks only for the rest of that same file. The reply's
        // first bytes wait for that record, so that no byte of it lies on disk unvouched for
        // when the program is killed; a history that another program holds up longer than a
        // moment does not hold up the transfer.
        downloader_.set_on_reply([&] {
            records->write_and_wait(RecordWriter::Kind::progress,
                                    download_record(novel.site, novel.id, novel.title, downloader_),
                                    reply_record_wait);
        });
    }
    // A stop asked for while the file was prepared, which forgets the downloader's own.
    if (stopping_) downloader_.request_stop();

    downloader_.transfer(
        [this] {
            if (progress_ && !progress_(downloader_)) downloader_.request_stop();
        },
        {});

    // Interrupted or failed, the file keeps its bytes for the next download to resume.
    downloader_.set_on_reply({});
    const history::Record record = download_record(novel.site, novel.id, novel.title, downloader_);
    if (records) {
        records->write(RecordWriter::Kind::ended, record);
        if (std::optional<std::string> error = records->finish())
            report.record_error = std::move(*error);
    }
    report.transferred = true;
    report.outcome = outcome_of(downloader_.ending());
    report.path = record.path;
    report.bytes = record.bytes;
    report.full_size = record.full_size;
    report.sha256 = record.sha256;
    report.encrypted = downloader_.encrypted();
    report.check_seconds = downloader_.check_seconds();
    report.reason = downloader_.failure_text();
    report.request_failure = downloader_.request_failure();
    return report;
}

}  // namespace lorevane::download
