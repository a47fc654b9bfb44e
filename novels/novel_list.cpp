/*
 * Holds the listed novels and the current row; append refuses novels of a superseded load, and
 * clear also drops the current row.
 */
#include "novels/novel_list.h"

#include <utility>

namespace lorevane::novels {

void NovelList::clear() {
    novels_.clear();
    current_ = -1;
}

bool NovelList::append(Load load, site::Novel novel) {
    if (superseded(load)) return false;
    novels_.push_back(std::move(novel));
    return true;
}

site::Novel NovelList::at(int index) const {
    if (index < 0 || index >= size()) return {};
    return novels_[static_cast<std::size_t>(index)];
}

void NovelList::set_current(int index) {
    // With three novels, an index of 3 or -2 both leave -1.
    current_ = index >= 0 && index < size() ? index : -1;
}

}  // namespace lorevane::novels
