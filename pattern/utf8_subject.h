#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// A GBK subject in the engine's UTF-8, with the way back: for every UTF-8 byte the GBK offset of
// the character it belongs to. Match bounds then turn into slices of the GBK text itself, so
// reading a group costs no conversion.
namespace lorevane::pattern {

class Utf8Subject {
  public:
    // Every GBK character becomes one UTF-8 character; a byte sequence that GBK does not define
    // becomes "?" and the rest of the text survives. The subject must be shorter than 4 GiB.
    explicit Utf8Subject(std::string_view gbk);

    std::string_view text() const { return {utf8_.get(), size_}; }
    // GBK offset of the character at UTF-8 offset `offset`; the GBK length for the end offset.
    std::uint32_t gbk_offset(std::size_t offset) const { return gbk_offsets_[offset]; }

  private:
    std::unique_ptr<char[]> utf8_;
    std::unique_ptr<std::uint32_t[]> gbk_offsets_;
    std::size_t size_ = 0;
};

}  // namespace lorevane::pattern
