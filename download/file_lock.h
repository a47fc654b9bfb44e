#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "net/file_descriptor.h"

namespace lorevane::download {

// An exclusive advisory lock on a download's file, held from before its first byte until its
// last record, so that no two downloads of any front end, in this process or another, write one
// file at once.
class FileLock {
  public:
    enum class State { locked, busy, failed };

    // Locks the file at `path` (GBK, as the downloader names it) without waiting, making it
    // empty when it is missing; a symbolic link is not followed.
    explicit FileLock(const std::string& path);

    explicit operator bool() const { return state_ == State::locked; }
    State state() const { return state_; }
    // The process that holds a busy file, when the system tells it.
    std::optional<pid_t> holder() const { return holder_; }
    // Whether the lock made the file: an empty file that nothing has written yet.
    bool made_file() const { return made_file_; }
    // Why the file could not be locked (GBK); empty when it was.
    const std::string& error() const { return error_; }

  private:
    net::FileDescriptor file_;
    State state_ = State::failed;
    std::optional<pid_t> holder_;
    bool made_file_ = false;
    std::string error_;
};

// The process holding a lock on the file with this device and inode, read from /proc/locks; none
// when no lock is listed or the list cannot be read.
std::optional<pid_t> lock_holder(dev_t device, ino_t inode);

}  // namespace lorevane::download
