#pragma once

#include <string_view>

#include "history/history.h"

// How both front ends name a record: the words for its state, its note, and whether the site has
// changed the novel of a complete download since it started.
namespace lorevane::history {

// 已下载, 未下载完, 已损坏, 已删除 (UTF-8).
std::string_view state_label(State state);

// A complete download whose novel the site now lists with another time or size (UTF-8).
inline constexpr std::string_view updated_label = "有更新";

// The note of a complete download whose archive's entries are encrypted: its structure and its
// SHA-256 were checked, what the entries hold could not be.
inline constexpr std::string_view encrypted_note = "encrypted: contents not checked";

// Whether the record carries encrypted_note.
bool noted_encrypted(const Record& record);

// Whether a novel downloaded when its listing showed `recorded_time` and `recorded_size` is now
// listed with `time` and `size`. A field that either side does not know (empty text) is not
// compared, so a record written before the listing was kept never counts as changed.
bool listing_changed(std::string_view recorded_time, std::string_view recorded_size,
                     std::string_view time, std::string_view size);

}  // namespace lorevane::history
