#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

    // The same conversion a piece of about a MiB of the subject at a time, asking `keep_going`
    // between pieces; nothing once it said no. The first use of the memory that the UTF-8 text
    // of a 16 MiB page takes costs tens of milliseconds, longer than a window may wait.
    static std::optional<Utf8Subject> convert(std::string_view gbk,
                                              const std::function<bool()>& keep_going);

    // Always well-formed UTF-8.
    std::string_view text() const { return {utf8_.get(), size_}; }
    // GBK offset of the character that starts at UTF-8 offset `offset`; the GBK length for the
    // end offset.
    std::uint32_t gbk_offset(std::size_t offset) const;

  private:
    struct Unconverted {};
    // Takes the memory for the whole text and converts nothing yet.
    Utf8Subject(std::string_view gbk, Unconverted);
    // Converts on up to GBK offset `end`, or one character past it when a pair straddles it.
    void convert_to(std::size_t end);

    std::string_view gbk_;
    std::unique_ptr<char[]> utf8_;
    std::size_t size_ = 0;
    // Entry i: GBK offset of the character that holds UTF-8 byte i * checkpoint_spacing.
    std::unique_ptr<std::uint32_t[]> checkpoints_;
    std::size_t converted_ = 0;        // GBK bytes converted so far
    std::size_t next_checkpoint_ = 0;  // UTF-8 offset of the next checkpoint to write
};

}  // namespace lorevane::pattern
