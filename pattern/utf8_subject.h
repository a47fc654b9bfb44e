#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// A GBK subject in the engine's UTF-8, with the way back from UTF-8 offsets to GBK offsets, so
// that match bounds turn into slices of the GBK text itself and reading a group costs no
// conversion. The way back is the GBK offset of every 32nd UTF-8 byte; a lookup walks both texts
// from the checkpoint before it, at most 32 bytes. Four bytes per UTF-8 byte would make the map
// four times the size of the text.
namespace lorevane::pattern {

class Utf8Subject {
  public:
    // Every GBK character becomes one UTF-8 character; a byte sequence that GBK does not define
    // becomes "?" and the rest of the text survives. The subject must be shorter than 4 GiB and
    // outlive this object. Throws std::bad_alloc when memory runs out.
    explicit Utf8Subject(std::string_view gbk);

    // Always well-formed UTF-8.
    std::string_view text() const { return {utf8_.get(), size_}; }
    // GBK offset of the character that starts at UTF-8 offset `offset`; the GBK length for the
    // end offset.
    std::uint32_t gbk_offset(std::size_t offset) const;

  private:
    std::string_view gbk_;
    std::unique_ptr<char[]> utf8_;
    std::size_t size_ = 0;
    // Entry i: GBK offset of the character that holds UTF-8 byte i * checkpoint_spacing.
    std::unique_ptr<std::uint32_t[]> checkpoints_;
};

}  // namespace lorevane::pattern
