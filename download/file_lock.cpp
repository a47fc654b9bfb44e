#include "download/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "text/gbk_text.h"

namespace lorevane::download {

FileLock::FileLock(const std::string& path) {
    const std::string local = text::to_utf8(path);
    // The file at the path may be renamed or replaced between the open and the lock (an earlier
    // file kept under its time): the lock counts only when it is on what the path names after it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        made_file_ = false;
        net::FileDescriptor file(
            ::open(local.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (file) {
            made_file_ = true;
        } else if (errno == EEXIST) {
            // For writing, as the download opens it, so that a file it could not write fails here
            // with the same words.
            file = net::FileDescriptor(
                ::open(local.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        }
        if (!file) {
            error_ = errno == ELOOP ? path + " is a symbolic link"
                                    : "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        struct stat held {};
        if (::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            error_ = path + " is not a regular file";
            return;
        }
        // flock, not fcntl's record locks: those of one process never exclude each other.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                error_ = "cannot lock " + path + ": " + std::strerror(errno);
                return;
            }
            state_ = State::busy;
            holder_ = lock_holder(held.st_dev, held.st_ino);
            error_ = "another download is writing " + path;
            if (holder_) error_ += " (process " + std::to_string(*holder_) + ")";
            return;
        }
        struct stat named {};
        if (::lstat(local.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            file_ = std::move(file);
            state_ = State::locked;
            error_.clear();
            return;
        }
    }
    error_ = path + " keeps changing under the download";
}

std::optional<pid_t> lock_holder(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"; a waiting lock's line has "->".
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
        unsigned int major = 0, minor = 0;
        unsigned long long node = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
        if (node != inode || major != ::major(device) || minor != ::minor(device)) continue;
        try {
            return static_cast<pid_t>(std::stol(pid));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace lorevane::download
