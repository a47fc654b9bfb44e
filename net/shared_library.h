#pragma once

#include <string>

// A shared library opened by name when a caller first needs it, for the life of the process.
// The programs open the libraries behind the network, the archive check and the digest this way
// rather than linking them: they and the dozens they bring are not loaded, relocated and
// searched before the first window is on the screen, nor by a command that never uses them.
namespace lorevane::net {

class SharedLibrary {
  public:
    // Opens `soname` with its symbols kept to itself (RTLD_LOCAL), bound at once.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets `function` to the library's function `name`; false, with the reason in `error`, when
    // the library or the function is missing.
    template <typename Function>
    bool find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(address(name));
        return function != nullptr;
    }

    // Why the library or the last function looked for could not be found; empty when nothing
    // failed: "cannot load <soname>: <the loader's words>".
    const std::string& error() const { return error_; }

  private:
    void* address(const char* name);

    std::string soname_;
    void* handle_;
    std::string error_;
};

}  // namespace lorevane::net
