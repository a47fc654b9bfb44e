#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/archive_check.h"
#include "download/zip_directory.h"

struct archive;

// The check of an archive as its bytes arrive: the blocks of a file, from its first byte on,
// are read forward by the archive library on a thread of its own, every entry's data with its
// checksum. Only a read that went cleanly to the archive's end may stand in for the full check
// after the last byte; anything else leaves the decision to check_archive.
namespace lorevane::download {

// What the forward read of the bytes found.
struct StreamedRead {
    enum class Format { unknown, zip, rar };
    Format format = Format::unknown;
    // Read to the archive's end with no error, warning, encrypted entry or link met.
    bool clean = false;
    // A zip's entries as they passed, for the comparison with its directory.
    std::vector<ForwardEntry> seen;
};

class StreamingCheck {
  public:
    StreamingCheck() = default;
    // Ends a read still waiting for bytes.
    ~StreamingCheck();
    StreamingCheck(const StreamingCheck&) = delete;
    StreamingCheck& operator=(const StreamingCheck&) = delete;

    // Begins a new read at the file's first byte; what an earlier one met is forgotten.
    void start();
    // The next bytes of the file, in order: takes them by swapping a spare buffer into `block`.
    // Waits while a few blocks are queued; takes nothing once the read has ended or been
    // abandoned.
    void add(std::string& block);
    // The bytes no longer follow on from those given since `start` (the file was emptied, the
    // transfer began again): the read ends unclean.
    void abandon();
    // No more bytes: waits for the read to end and tells what it found.
    StreamedRead finish();

  private:
    void read_loop();
    // The library's read callback: the next queued block, 0 at the end, -1 once abandoned.
    static ssize_t next_block(archive* reader, void* self, const void** buffer);
    void stop_reader();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    // Buffers read through, handed back by `add` so that blocks are not allocated over again.
    std::vector<std::string> spare_;
    std::string current_;  // the block the library is reading
    bool input_ended_ = false;
    bool abandoned_ = false;
    bool reader_done_ = false;
    StreamedRead result_;
    std::thread reader_;
};

// The check of the downloaded file (GBK path) when the forward read can vouch for it: for a
// clean zip, its directory (read from the file, a few reads at its end) agrees with every entry
// that passed; for a clean rar, nothing more. The file must be a regular file of the server's
// full size, when told. None when the full check has to decide.
std::optional<ArchiveCheck> streamed_check(const std::string& gbk_path,
                                           std::optional<std::int64_t> full_size,
                                           const StreamedRead& streamed);

// A file's SHA-256 with the forward read of the same bytes: one read of the file for both.
struct HashedFile {
    std::string sha256;  // empty when the file cannot be read
    // The check when the forward read could vouch for the file (see streamed_check); none when
    // check_archive has to decide.
    std::optional<ArchiveCheck> check;
};
HashedFile hash_and_check(const std::string& gbk_path, std::optional<std::int64_t> full_size);

}  // namespace lorevane::download
