#include "net/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace lorevane::net {

FileDescriptor::~FileDescriptor() {
    reset();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

void FileDescriptor::reset() {
    // Linux releases the descriptor even when close reports an error, so it is not retried.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace lorevane::net
