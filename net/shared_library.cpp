/*
 * Opens a shared library at construction and looks up its functions by name, recording why the
 * library or a function could not be found.
 */
#include "net/shared_library.h"

#include <dlfcn.h>

namespace lorevane::net {

SharedLibrary::SharedLibrary(const char* soname)
    : soname_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) error_ = "cannot load " + soname_ + ": " + ::dlerror();
}

void* SharedLibrary::address(const char* name) {
    if (handle_ == nullptr) return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    // A successful lookup leaves any earlier error text in place.
    if (found == nullptr) error_ = "cannot load " + soname_ + ": " + name + " is missing";
    return found;
}

}  // namespace lorevane::net
