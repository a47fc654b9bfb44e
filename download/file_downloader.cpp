#include "download/file_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "download/archive_check.h"
#include "download/reply_decision.h"
#include "download/safe_file_name.h"
#include "net/header_text.h"
#include "net/request_failure.h"
#include "net/request_url.h"
#include "net/transfer.h"
#include "text/amount_text.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

constexpr std::size_t piece_bytes = 10240;

// The counts of both time operations start at this local date-time.
constexpr std::int64_t epoch_offset_seconds = 8 * 3600;

// The range line has no blank after its colon and goes out also for 0; the block ends
// without CR LF. With a validator, the rest is asked for only if the server's file is still the
// one it names; otherwise the whole file comes back.
std::string download_header_block(std::string_view user_agent, std::int64_t from,
                                  std::string_view validator) {
    std::string block =
        "Accept: */*\r\n"
        "Accept-Language: zh-cn\r\n"
        "Accept-Encoding: no-gzip, deflate\r\n"
        "User-Agent: ";
    block += user_agent;
    if (from > 0 && !validator.empty()) {
        block += "\r\nIf-Range: ";
        block += validator;
    }
    block += "\r\nRange:bytes=" + std::to_string(from) + "-";
    return block;
}

// A validator fit for If-Range and for a header line: a strong ETag (a weak one never matches a
// range request) or a date, printable ASCII only.
bool usable_validator(std::string_view validator) {
    if (validator.empty() || validator.size() > 256 || validator.starts_with("W/")) return false;
    return std::all_of(validator.begin(), validator.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The reply's validator of the file it carries: its ETag when strong, else its Last-Modified.
std::string reply_validator(std::string_view header_text) {
    for (const char* field : {"ETag", "Last-Modified"}) {
        if (std::optional<std::string> value = net::response_field(header_text, field);
            value && usable_validator(*value))
            return *value;
    }
    return {};
}

// At most this many bytes of a new archive are held back until they show whether they are a
// page; a few bytes tell it.
constexpr std::size_t sniff_bytes = 512;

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

// 0, or the error number of the write that failed.
int write_all(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

// The status line of a response head, printable and short enough for a message.
std::string status_line(std::string_view header_text) {
    std::string line;
    for (const char c : header_text.substr(0, header_text.find_first_of("\r\n"))) {
        if (line.size() == 80) break;
        line += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return line;
}

// Opens a regular file for reading and writing without truncating it; nothing when that is
// not possible, with `why` set. A symbolic link is not followed, and a name that turns out to be
// a pipe or device is not waited on.
net::FileDescriptor open_for_append(const std::string& gbk_path, std::string& why) {
    const std::string path = text::to_utf8(gbk_path);
    net::FileDescriptor file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644));
    if (!file) {
        why = errno == ELOOP ? gbk_path + " is a symbolic link"
                             : "cannot open " + gbk_path + ": " + error_text(errno);
        return {};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        why = gbk_path + " is not a regular file";
        return {};
    }
    return file;
}

// Feeds the first `length` bytes of the file to the hasher; false when they cannot be read.
bool hash_prefix(int file, std::int64_t length, Sha256Hasher& hasher) {
    std::string block(1 << 20, '\0');
    for (std::int64_t offset = 0; offset < length;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), length - offset));
        const ssize_t got = ::pread(file, block.data(), wanted, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        hasher.add(std::string_view(block.data(), static_cast<std::size_t>(got)));
        offset += got;
    }
    return true;
}

}  // namespace

std::string absolute_path(const std::string& gbk_path) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(text::to_utf8(gbk_path)), error);
    return error ? gbk_path : text::to_gbk(absolute.lexically_normal().string());
}

FileDownloader::FileDownloader(net::Session& session) : session_(session) {}

FileDownloader::~FileDownloader() {
    stop();
}

std::unique_ptr<FileDownloader> FileDownloader::copy() const {
    auto duplicate = std::make_unique<FileDownloader>(session_);
    if (file_) duplicate->file_ = net::FileDescriptor(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
    duplicate->downloaded_ = downloaded_;
    duplicate->request_url_ = request_url_;
    duplicate->total_ = total_;
    duplicate->running_ = running_;
    duplicate->stop_requested_ = stop_requested_.load();
    duplicate->name_from_url_ = name_from_url_;
    duplicate->extension_from_url_ = extension_from_url_;
    duplicate->path_ = path_;
    duplicate->start_time_ = start_time_;
    duplicate->failure_text_ = failure_text_;
    duplicate->request_failure_ = request_failure_;
    duplicate->validator_ = validator_;
    duplicate->full_size_ = full_size_;
    duplicate->ending_ = ending_;
    duplicate->sha256_ = sha256_;
    duplicate->encrypted_ = encrypted_;
    duplicate->moved_to_ = moved_to_;
    duplicate->check_seconds_ = check_seconds_;
    duplicate->checked_as_it_arrived_ = checked_as_it_arrived_;
    duplicate->on_reply_ = on_reply_;
    return duplicate;
}

bool FileDownloader::prepare(const std::string& url, std::string& path) {
    stop_requested_ = 0;
    failure_text_.clear();
    request_failure_.reset();
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        failure_text_ = "not an http or https address";
        return false;
    }
    const std::size_t last_slash = url.rfind('/');
    name_from_url_ = url.substr(last_slash + 1);
    extension_from_url_ = address_extension(url);
    request_url_ = encoded_request_url(url);

    path = absolute_path(path);
    close_file();
    net::FileDescriptor file = open_for_append(path, failure_text_);
    if (!file) return false;
    const off_t length = ::lseek(file.get(), 0, SEEK_END);
    if (length < 0) {
        failure_text_ = "cannot find the end of " + path + ": " + error_text(errno);
        return false;
    }
    file_ = std::move(file);
    downloaded_ = length;
    // The total is the next reply's: one left from an earlier file would be taken for this one's
    // when no reply comes. What was known of the last file's server copy is no longer true.
    total_ = 0;
    path_ = path;
    validator_.clear();
    full_size_.reset();
    ending_ = Ending::none;
    sha256_.clear();
    encrypted_ = false;
    moved_to_.clear();
    return true;
}

void FileDownloader::set_resume_source(std::string validator,
                                       std::optional<std::int64_t> full_size) {
    validator_ = usable_validator(validator) ? std::move(validator) : std::string();
    full_size_ = full_size;
}

bool FileDownloader::transfer(const Notification& on_progress, const Notification& on_stopped) {
    running_ = 1;
    start_time_ = unix_now();
    failure_text_.clear();
    request_failure_.reset();
    ending_ = Ending::none;
    sha256_.clear();
    encrypted_ = false;
    moved_to_.clear();
    check_seconds_ = 0;
    checked_as_it_arrived_ = false;
    if (!hasher_) {
        streaming_check_ = std::make_unique<StreamingCheck>();
        hasher_ = std::make_unique<Sha256Hasher>();
        hasher_->set_block_sink(
            [check = streaming_check_.get()](std::string& block) { check->add(block); });
    }
    // The hasher may hold bytes of a transfer that ended early; the reply's restart drops them
    // before the first byte of this one reaches the check.
    hasher_->restart();
    streaming_check_->start();

    enum class Outcome { going, whole, failed, start_over };
    Outcome outcome = Outcome::going;
    // The first bytes of a new file, held until they show they are not a page.
    std::string held;
    bool sniffing = false;
    bool restart_pending = false;
    const bool archive_name = named_as_archive(path_);

    const auto write_piece = [&](std::string_view piece) {
        if (const int error = write_all(file_.get(), piece); error != 0) {
            failure_text_ = "cannot write the file: " + error_text(error);
            outcome = Outcome::failed;
            return false;
        }
        hasher_->add(piece);
        downloaded_ += static_cast<std::int64_t>(piece.size());
        if (on_progress) on_progress();
        return true;
    };
    const auto empty_file = [&] {
        if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0) {
            failure_text_ = "cannot empty the file for the whole archive: " + error_text(errno);
            outcome = Outcome::failed;
            return false;
        }
        // Bytes that were there (or went to the check) are replaced: the full read decides.
        if (downloaded_ > 0) streaming_check_->abandon();
        downloaded_ = 0;
        hasher_->restart();
        return true;
    };
    // Writes what was held back, unless an archive's first bytes are a page; a file that the
    // reply replaces is emptied only then, so that a page never costs the bytes on disk.
    const auto release_held = [&] {
        sniffing = false;
        if (archive_name && starts_like_markup(held).value_or(false)) {
            failure_text_ = std::string(web_page_refusal);
            outcome = Outcome::failed;
            return false;
        }
        if (restart_pending) {
            restart_pending = false;
            if (!empty_file()) return false;
            if (on_reply_) on_reply_();
        }
        const std::string bytes = std::move(held);
        held.clear();
        return bytes.empty() || write_piece(bytes);
    };

    net::TransferReceiver receiver;
    receiver.on_head = [&](int status_code, const std::string& header_text) {
        if (stop_requested_ != 0 || !file_) return false;
        const ReplyDecision decision =
            decide_reply(status_code, header_text, downloaded_, full_size_);
        hasher_->restart();
        switch (decision.action) {
            case ReplyAction::append:
                if (!hash_prefix(file_.get(), downloaded_, *hasher_)) {
                    failure_text_ = "cannot read the file's first bytes: " + error_text(errno);
                    outcome = Outcome::failed;
                    return false;
                }
                break;
            case ReplyAction::restart:
                restart_pending = true;
                break;
            case ReplyAction::complete:
                if (!hash_prefix(file_.get(), downloaded_, *hasher_)) {
                    failure_text_ = "cannot read the file: " + error_text(errno);
                    outcome = Outcome::failed;
                    return false;
                }
                outcome = Outcome::whole;
                break;
            case ReplyAction::start_over:
                outcome = Outcome::start_over;
                break;
            case ReplyAction::refuse:
                failure_text_ = "the server's reply \"" + status_line(header_text) +
                                "\" was refused: " + std::string(decision.refusal);
                outcome = Outcome::failed;
                break;
        }
        if (outcome == Outcome::going || outcome == Outcome::whole) {
            validator_ = reply_validator(header_text);
            full_size_ = decision.full_size;
            total_ = decision.total;
            // A reply that replaces the file is told once the file has been emptied for it:
            // recorded before, its validator would vouch for the old bytes.
            if (on_reply_ && !restart_pending) on_reply_();
        }
        sniffing = outcome == Outcome::going && (restart_pending || downloaded_ == 0);
        return outcome == Outcome::going;
    };
    receiver.on_body = [&](std::string_view piece) {
        if (stop_requested_ != 0) return false;
        if (!file_) {
            outcome = Outcome::failed;
            return false;
        }
        if (sniffing) {
            held.append(piece);
            const bool undecided = archive_name && !starts_like_markup(held).has_value();
            return (undecided && held.size() < sniff_bytes) || release_held();
        }
        return write_piece(piece);
    };
    receiver.keep_going = [this] { return stop_requested_ == 0; };

    net::StreamResult result;
    const std::optional<std::string> address = net::request_url(request_url_);
    if (!address) {
        failure_text_ = "the address cannot be requested";
        outcome = Outcome::failed;
    }
    // The second round runs only when the server's file turned out to be another than the one
    // the bytes on disk came from: the file is then fetched whole.
    for (int round = 0; address && round < 2; ++round) {
        net::TransferRequest request;
        request.url = *address;
        request.header_block =
            download_header_block(session_.download_user_agent(), downloaded_, validator_);
        request.proxy = session_.download_proxy(request.url);
        // A download may take as long as it needs while bytes flow.
        request.limits = session_.limits();
        request.limits.deadline = {};
        request.max_piece_bytes = piece_bytes;
        result = net::stream_transfer(session_, request, receiver);
        if (outcome != Outcome::start_over || stop_requested_ != 0) break;
        streaming_check_->abandon();
        validator_.clear();
        full_size_.reset();
        if (!empty_file()) break;
        outcome = Outcome::going;
    }
    const bool body_ended = outcome == Outcome::going && !result.failure && !result.refused &&
                            !result.discarded && stop_requested_ == 0;
    // The few bytes held back are kept whatever ended the body, as every other byte is.
    if (sniffing && stop_requested_ == 0 && !result.discarded && file_) release_held();

    bool done = false;
    if (stop_requested_ != 0) {
        close_file();
        failure_text_.clear();
        ending_ = Ending::stopped;
        if (on_stopped) on_stopped();
    } else if (outcome == Outcome::whole || (body_ended && outcome == Outcome::going)) {
        done = finish_whole();
    } else {
        close_file();
        ending_ = Ending::failed;
        if (failure_text_.empty()) {
            request_failure_ = result.failure;
            const std::string broke_off = "the transfer broke off";
            failure_text_ = result.failure ? net::failure_message(*result.failure) : broke_off;
            if (!result.error_text.empty()) failure_text_ += ": " + result.error_text;
        }
    }
    running_ = 0;
    return done;
}

bool FileDownloader::finish_whole() {
    close_file();
    const auto started = std::chrono::steady_clock::now();
    // The hash's last block also goes to the check, so the hash ends first.
    const std::string digest = hasher_->finish();
    std::optional<ArchiveCheck> streamed =
        streamed_check(path_, full_size_, streaming_check_->finish());
    checked_as_it_arrived_ = streamed.has_value();
    const ArchiveCheck check = streamed ? std::move(*streamed) : check_archive(path_, full_size_);
    check_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (check.whole && !digest.empty()) {
        sha256_ = digest;
        encrypted_ = check.encrypted;
        ending_ = Ending::complete;
        return true;
    }
    ending_ = Ending::damaged;
    failure_text_ =
        "the archive is damaged: " +
        (check.whole ? std::string("its SHA-256 cannot be computed") : text::to_gbk(check.problem));
    std::string error;
    moved_to_ = move_aside_damaged(path_, static_cast<std::int64_t>(std::time(nullptr)), error);
    failure_text_ += moved_to_.empty() ? "; it cannot be moved aside: " + error
                                       : "; it was moved to " + moved_to_;
    // What was known of the server's file does not describe a file that is no longer here.
    validator_.clear();
    full_size_.reset();
    return false;
}

std::int64_t FileDownloader::percent_done() const {
    return text::percent_of(downloaded_, total_).value_or(0);
}

std::int64_t FileDownloader::elapsed_seconds() const {
    return unix_now() - start_time_;
}

void FileDownloader::stop() {
    stop_requested_ = 1;
    close_file();
}

void FileDownloader::close_file() {
    file_.reset();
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
