/*
 * Gives the words shown for a record's state, tests a record's note against `encrypted_note`, and
 * compares a recorded listing time and size with the current ones.
 */
#include "history/record_status.h"

namespace lorevane::history {
namespace {

// Empty text on either side never counts as a difference. For example, ("", "12k") gives false,
// and ("10k", "12k") gives true.
bool differs(std::string_view recorded, std::string_view now) {
    return !recorded.empty() && !now.empty() && recorded != now;
}

}  // namespace

std::string_view state_label(State state) {
    switch (state) {
        case State::complete:
            return "已下载";
        case State::partial:
            return "未下载完";
        case State::damaged:
            return "已损坏";
        case State::deleted:
            return "已删除";
    }
    // A value that is none of the enumerators gets empty text.
    return "";
}

bool noted_encrypted(const Record& record) {
    return record.note == encrypted_note;
}

bool listing_changed(std::string_view recorded_time, std::string_view recorded_size,
                     std::string_view time, std::string_view size) {
    return differs(recorded_time, time) || differs(recorded_size, size);
}

}  // namespace lorevane::history
