/*
 * Runs the archive library's forward read on a thread of its own over blocks pushed from another
 * thread. `add` queues each block, at most four waiting, and hands back a spare buffer.
 * `next_block`, the library's read callback, waits for a queued block, keeps it in `current_`
 * while it is read, and recycles the one before into `spare_`. `finish` marks the input ended so
 * that the callback returns 0, then joins the thread and takes the result; `abandon` and the
 * destructor make the callback return -1 instead. `hash_and_check` feeds the hasher's blocks to
 * this read in one pass over a file.
 */
#include "download/streaming_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "download/archive_library.h"
#include "download/sha256_hasher.h"
#include "net/file_descriptor.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// Blocks of 1 MiB from the hasher: a few queued keep the reader busy without holding much.
constexpr std::size_t queued_blocks = 4;

}  // namespace

StreamingCheck::~StreamingCheck() {
    stop_reader();
}

void StreamingCheck::stop_reader() {
    // There is nothing to stop when no thread was started or it has already been joined.
    if (!reader_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        // `abandoned_` makes `next_block` return -1 and makes `add` return, so the join below does
        // not wait for bytes that will never come.
        abandoned_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void StreamingCheck::start() {
    // The old thread is stopped before the fields it reads are reset under it.
    stop_reader();
    queue_.clear();
    input_ended_ = false;
    abandoned_ = false;
    reader_done_ = false;
    result_ = {};
    reader_ = std::thread([this] { read_loop(); });
}

void StreamingCheck::add(std::string& block) {
    if (block.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        // The wait also ends once the read is over, so a reader that stopped early does not hold
        // up the thread that calls `add`.
        return queue_.size() < queued_blocks || reader_done_ || abandoned_ || input_ended_;
    });
    // In these cases `block` is left as it was given; `!reader_.joinable()` covers a call before
    // `start`.
    if (reader_done_ || abandoned_ || input_ended_ || !reader_.joinable()) return;
    queue_.emplace_back();
    // `block` now holds the freshly queued empty string; a kept spare buffer replaces it, so the
    // caller refills a buffer that is already allocated.
    queue_.back().swap(block);
    if (!spare_.empty()) {
        block.swap(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void StreamingCheck::abandon() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        // The queued blocks are freed at once; `next_block` checks `abandoned_` before the queue,
        // either way.
        queue_.clear();
    }
    changed_.notify_all();
}

StreamedRead StreamingCheck::finish() {
    // Without `start` there was no read, and the result is the default one: format unknown and not
    // clean.
    if (!reader_.joinable()) return {};
    {
        const std::lock_guard lock(mutex_);
        input_ended_ = true;
    }
    changed_.notify_all();
    reader_.join();
    StreamedRead found = std::move(result_);
    // `abandoned_` is read after the join, when no other thread writes it; a read abandoned at any
    // point is reported unclean, even if the library reached an end.
    if (abandoned_) found.clean = false;
    result_ = {};
    return found;
}

ssize_t StreamingCheck::next_block(archive* /*reader*/, void* self, const void** buffer) {
    auto& check = *static_cast<StreamingCheck*>(self);
    std::unique_lock lock(check.mutex_);
    check.changed_.wait(
        lock, [&check] { return !check.queue_.empty() || check.input_ended_ || check.abandoned_; });
    // -1 is a read error to the library, and abandoning takes precedence over blocks still queued.
    if (check.abandoned_) return -1;
    // An empty queue with the input ended returns 0, which tells the library that the bytes are at
    // their end.
    if (check.queue_.empty()) return 0;
    // The block handed out by the last call is no longer read, so its buffer goes to `spare_`. The
    // empty `current_` of the first call has no capacity and is skipped, and `spare_` keeps at
    // most four buffers.
    if (check.current_.capacity() > 0 && check.spare_.size() < queued_blocks) {
        check.current_.clear();
        check.spare_.push_back(std::move(check.current_));
    }
    check.current_.swap(check.queue_.front());
    check.queue_.pop_front();
    lock.unlock();
    check.changed_.notify_all();
    *buffer = check.current_.data();
    return static_cast<ssize_t>(check.current_.size());
}

void StreamingCheck::read_loop() {
    StreamedRead found;
    const LoadedArchiveLibrary& library = archive_library();
    // When the library failed to load there is no reader, and the result stays unknown and
    // unclean.
    ArchiveReader reader(library.error.empty() ? library.functions.read_new() : nullptr);
    if (reader) {
        const ArchiveLibrary& a = library.functions;
        const Utf8Locale locale;
        // Only formats that can be read without going back; a 7z's directory is at its end.
        a.support_zip_streamable(reader.get());
        a.support_rar(reader.get());
        a.support_rar5(reader.get());
        // `this` is the client data the library passes back as `self` to `next_block`.
        if (a.open(reader.get(), this, nullptr, &StreamingCheck::next_block, nullptr) ==
            ARCHIVE_OK) {
            archive_entry* entry = nullptr;
            for (std::size_t index = 0;; ++index) {
                const int header = a.next_header(reader.get(), &entry);
                // The format is known only once the first header has been read; anything but zip
                // or rar ends the read with the format unknown.
                if (index == 0) {
                    const int format = a.format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK;
                    if (format == ARCHIVE_FORMAT_ZIP)
                        found.format = StreamedRead::Format::zip;
                    else if (format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5)
                        found.format = StreamedRead::Format::rar;
                    else
                        break;
                }
                // For an archive with no entries the first header is already the end: the read is
                // clean and nothing is seen.
                if (header == ARCHIVE_EOF) {
                    found.clean = true;
                    break;
                }
                // A warning too: the full read decides what it means.
                if (header != ARCHIVE_OK || a.entry_is_data_encrypted(entry) != 0 ||
                    a.entry_filetype(entry) == AE_IFLNK)
                    break;
                // Only the name and, for a zip, the uncompressed size are filled in here;
                // `forward_read_problem` compares the optional fields only where they were given.
                ForwardEntry met;
                const char* pathname = a.entry_pathname(entry);
                met.name = pathname != nullptr ? pathname : "";
                const bool zip = found.format == StreamedRead::Format::zip;
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                int data = ARCHIVE_OK;
                // The library checks each entry's data against the CRC-32 of its local header
                // or data descriptor, and says so with a warning; the directory's is compared
                // with that one afterwards, so the data is not run through a CRC twice.
                while ((data = a.data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                    if (zip) met.uncompressed_size += size;
                }
                // Any data error or warning ends the read unclean.
                if (data != ARCHIVE_EOF) break;
                if (zip) found.seen.push_back(std::move(met));
            }
        }
    }
    const std::lock_guard lock(mutex_);
    result_ = std::move(found);
    // `reader_done_` releases a waiting `add`, and blocks that arrive later are dropped without
    // being queued.
    reader_done_ = true;
    // What is still queued is of no use to anyone.
    queue_.clear();
    changed_.notify_all();
}

std::optional<ArchiveCheck> streamed_check(const std::string& gbk_path,
                                           std::optional<std::int64_t> full_size,
                                           const StreamedRead& streamed) {
    // Only a clean read of a known format can vouch for the file.
    if (!streamed.clean || streamed.format == StreamedRead::Format::unknown) return std::nullopt;
    const std::string path = text::to_utf8(gbk_path);
    const net::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (full_size && status.st_size != *full_size))
        return std::nullopt;
    if (streamed.format == StreamedRead::Format::zip) {
        const ZipDirectory directory =
            read_zip_directory(static_cast<std::uint64_t>(status.st_size), read_from(file.get()));
        // The directory, read from the file, must be sound in itself and must also agree, entry by
        // entry, with what the forward read met.
        if (!directory.problem.empty() || !forward_read_problem(streamed.seen, directory).empty())
            return std::nullopt;
        // A link is told only by the directory's attributes, which a forward read never sees;
        // the full read says what it makes of one.
        for (const ZipEntry& entry : directory.entries) {
            // The upper 16 bits of the external attributes hold a Unix file mode.
            if (((entry.external_attributes >> 16) & S_IFMT) == S_IFLNK) return std::nullopt;
        }
    }
    return ArchiveCheck{true, {}, false};
}

HashedFile hash_and_check(const std::string& gbk_path, std::optional<std::int64_t> full_size) {
    std::ifstream in(text::to_utf8(gbk_path), std::ios::binary);
    if (!in) return {};
    // `check` is declared before `hasher` so that it is destroyed after it, because the hasher's
    // worker calls `check.add` through the sink until it is joined.
    StreamingCheck check;
    check.start();
    Sha256Hasher hasher;
    // The sink runs on the hasher's thread, and for the last block it runs inside `hasher.finish`
    // on this thread.
    hasher.set_block_sink([&check](std::string& block) { check.add(block); });
    std::string block(1 << 20, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        hasher.add(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    // On a read error the early return destroys the hasher and then `check`, whose destructor ends
    // the read.
    if (in.bad()) return {};
    HashedFile hashed;
    // `hasher.finish` comes first because it passes the last block to `check.add`, which would
    // drop that block once `check.finish` had marked the input ended.
    hashed.sha256 = hasher.finish();
    hashed.check = streamed_check(gbk_path, full_size, check.finish());
    return hashed;
}

}  // namespace lorevane::download
