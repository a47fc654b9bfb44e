#pragma once

#include <string>

#include "net/file_descriptor.h"

namespace lorevane::queue {

// An exclusive advisory lock on a download's file, held while a transfer writes it, so that no
// two transfers of any runner, in this process or another, write one file at once.
class FileLock {
  public:
    // Locks the file at `path` (GBK, as the downloader names it; a symbolic link is not followed)
    // without waiting; the lock holds nothing when the file cannot be opened or another holds it.
    explicit FileLock(const std::string& path);

    explicit operator bool() const { return static_cast<bool>(file_); }

  private:
    net::FileDescriptor file_;
};

}  // namespace lorevane::queue
