#include "download/file_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string_view>

#include "download/reply_decision.h"
#include "download/safe_file_name.h"
#include "net/request_url.h"
#include "net/transfer.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace lorevane::download {
namespace {

constexpr std::size_t piece_bytes = 10240;

// The counts of both time operations start at this local date-time.
constexpr std::int64_t epoch_offset_seconds = 8 * 3600;

// The range line has no blank after its colon and goes out also for 0; the block ends
// without CR LF.
std::string download_header_block(std::string_view user_agent, std::int64_t from) {
    std::string block =
        "Accept: */*\r\n"
        "Accept-Language: zh-cn\r\n"
        "Accept-Encoding: no-gzip, deflate\r\n"
        "User-Agent: ";
    block += user_agent;
    block += "\r\nRange:bytes=" + std::to_string(from) + "-";
    return block;
}

// The address as requested: its scheme and host with one "/", then the rest percent-encoded
// byte by byte. A host followed directly by a query or by nothing gets the "/" all the same.
std::string encoded_request_url(std::string_view url) {
    const std::size_t host = url.find("//") + 2;
    const std::size_t host_end = std::min(url.find_first_of("/?#", host), url.size());
    const bool slash = host_end < url.size() && url[host_end] == '/';
    const std::string_view tail = url.substr(slash ? host_end + 1 : host_end);
    return std::string(url.substr(0, host_end)) + "/" +
           FileDownloader::url_encode(std::string(tail));
}

bool write_all(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Opens a regular file for writing without truncating it; -1 when that is not possible. A
// name that turns out to be a pipe or device is not waited on.
int open_for_append(const std::string& gbk_path) {
    const std::string path = text::to_utf8(gbk_path);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (file < 0) return -1;
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return -1;
    }
    return file;
}

}  // namespace

FileDownloader::FileDownloader(net::Session& session, const ui::WindowOperations* windows)
    : session_(session), windows_(windows) {}

FileDownloader::~FileDownloader() {
    stop();
}

std::unique_ptr<FileDownloader> FileDownloader::copy() const {
    auto duplicate = std::make_unique<FileDownloader>(session_, windows_);
    duplicate->file_ = file_ < 0 ? -1 : ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    duplicate->downloaded_ = downloaded_;
    duplicate->request_url_ = request_url_;
    duplicate->total_ = total_;
    duplicate->running_ = running_;
    duplicate->stop_requested_ = stop_requested_;
    duplicate->name_from_url_ = name_from_url_;
    duplicate->extension_from_url_ = extension_from_url_;
    duplicate->path_ = path_;
    duplicate->start_time_ = start_time_;
    return duplicate;
}

bool FileDownloader::prepare(const std::string& url, std::string& path, bool path_given,
                             std::string_view fallback_name) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
    const std::size_t last_slash = url.rfind('/');
    name_from_url_ = url.substr(last_slash + 1);
    extension_from_url_ = address_extension(url);
    request_url_ = encoded_request_url(url);

    if (!path_given) {
        if (windows_ == nullptr) return false;
        path = windows_->text(ui::Window::download, ui::download_controls::folder) + "/" +
               download_file_name(windows_->title(ui::Window::download), extension_from_url_,
                                  fallback_name);
    }
    close_file();
    const int file = open_for_append(path);
    if (file < 0) return false;
    const off_t length = ::lseek(file, 0, SEEK_END);
    if (length < 0) {
        ::close(file);
        return false;
    }
    file_ = file;
    downloaded_ = length;
    // The total is the next reply's: one left from an earlier file would be taken for this one's
    // when no reply comes.
    total_ = 0;
    path_ = path;
    return true;
}

bool FileDownloader::transfer(const Notification& on_progress, const Notification& on_stopped) {
    running_ = 1;
    stop_requested_ = 0;
    start_time_ = unix_now();

    enum class Outcome { going, whole, failed };
    Outcome outcome = Outcome::going;
    net::TransferReceiver receiver;
    receiver.on_head = [&](int status_code, const std::string& header_text) {
        if (stop_requested_ != 0 || file_ < 0) return false;
        const ReplyDecision decision = decide_reply(status_code, header_text, downloaded_);
        switch (decision.action) {
            case ReplyAction::append:
                break;
            case ReplyAction::restart:
                if (::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) != 0) {
                    outcome = Outcome::failed;
                    return false;
                }
                downloaded_ = 0;
                break;
            case ReplyAction::complete:
                outcome = Outcome::whole;
                break;
            case ReplyAction::refuse:
                outcome = Outcome::failed;
                break;
        }
        total_ = decision.total;
        return outcome == Outcome::going;
    };
    receiver.on_body = [&](std::string_view piece) {
        if (stop_requested_ != 0) return false;
        if (file_ < 0 || !write_all(file_, piece)) {
            outcome = Outcome::failed;
            return false;
        }
        downloaded_ += static_cast<std::int64_t>(piece.size());
        if (on_progress) on_progress();
        return true;
    };
    receiver.keep_going = [this] { return stop_requested_ == 0; };

    net::StreamResult result;
    if (const std::optional<std::string> address = net::request_url(request_url_)) {
        net::TransferRequest request;
        request.url = *address;
        request.header_block = download_header_block(session_.download_user_agent(), downloaded_);
        request.proxy = session_.download_proxy(request.url);
        // A download may take as long as it needs while bytes flow.
        request.limits = session_.limits();
        request.limits.deadline = {};
        request.max_piece_bytes = piece_bytes;
        result = net::stream_transfer(session_, request, receiver);
    } else {
        outcome = Outcome::failed;
    }
    close_file();

    bool done = false;
    if (stop_requested_ != 0) {
        if (on_stopped) on_stopped();
    } else if (outcome == Outcome::whole) {
        done = true;
    } else {
        done = outcome == Outcome::going && !result.failure && !result.refused && !result.discarded;
    }
    running_ = 0;
    return done;
}

std::int64_t FileDownloader::percent_done() const {
    if (total_ == 0) return 0;
    return static_cast<std::int64_t>(static_cast<double>(downloaded_) * 100.0 /
                                     static_cast<double>(total_));
}

std::int64_t FileDownloader::elapsed_seconds() const {
    return unix_now() - start_time_;
}

void FileDownloader::stop() {
    stop_requested_ = 1;
    close_file();
}

void FileDownloader::close_file() {
    if (file_ < 0) return;
    ::close(file_);
    file_ = -1;
}

std::string FileDownloader::url_encode(const std::string& text) {
    const std::string utf8 = text::to_utf8(text);
    // The conversion writes "?" for what is not GBK; a "?" more than the text had means it
    // could not be converted.
    if (std::count(utf8.begin(), utf8.end(), '?') != std::count(text.begin(), text.end(), '?')) {
        return {};
    }
    std::string encoded;
    encoded.reserve(utf8.size() * 3);
    text::append_percent_escaped(encoded, utf8);
    return encoded;
}

std::int64_t FileDownloader::unix_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The local calendar reading taken as if it were UTC: the count between two local
    // date-times, whatever the zone.
    return static_cast<std::int64_t>(timegm(&local)) - epoch_offset_seconds;
}

DateTime FileDownloader::unix_to_time(std::int32_t seconds) {
    const std::time_t reading = static_cast<std::time_t>(seconds) + epoch_offset_seconds;
    std::tm calendar{};
    gmtime_r(&reading, &calendar);
    return {calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
            calendar.tm_hour,        calendar.tm_min,     calendar.tm_sec};
}

}  // namespace lorevane::download
