#pragma once

// The owner of a POSIX file descriptor (a file, a socket, one end of a pipe), in the style of
// the libcurl handles' owners: it closes the descriptor on every way out.
namespace lorevane::net {

class FileDescriptor {
  public:
    FileDescriptor() = default;
    // Takes `descriptor` over; a negative value holds nothing.
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    // Closes the descriptor now; the owner holds nothing after.
    void reset();

  private:
    int descriptor_ = -1;
};

// Both ends of a pipe, closed on exec; both empty when no pipe could be made.
struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};
Pipe make_pipe();

}  // namespace lorevane::net
