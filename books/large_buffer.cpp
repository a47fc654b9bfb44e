#include "books/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace lorevane::books {
namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;

}  // namespace

void reserve_large(std::string& buffer, std::size_t bytes) {
    buffer.reserve(buffer.size() + bytes);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size());
    const auto end = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.capacity());
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = end & ~(huge_page - 1);
    // Only advice: without huge pages (a kernel that has them off) the room is the same.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // NOLINT
}

}  // namespace lorevane::books
