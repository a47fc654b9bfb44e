#include "queue/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "text/gbk_text.h"

namespace lorevane::queue {

FileLock::FileLock(const std::string& path)
    : file_(::open(text::to_utf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
    // flock, not fcntl's record locks: those of one process never exclude each other.
    if (file_ && ::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) file_.reset();
}

}  // namespace lorevane::queue
