#pragma once

#include <cstdint>
#include <vector>

#include "site/novel.h"

// The novels of the main window's list, in row order, with the current one: the list only
// renders them, and the details, the download and the history marks read them from here.
namespace lorevane::novels {

class NovelList {
  public:
    // A load of the list: a listing page or a search, numbered in the order they began.
    using Load = std::uint64_t;

    // A load that supersedes every load begun before it; the novels stay until `clear`.
    Load begin_load() { return ++latest_; }
    Load latest_load() const { return latest_; }
    bool superseded(Load load) const { return load != latest_; }

    // No novels, and none current.
    void clear();
    // Appends `novel` for `load`; false, leaving the list as it was, once a later load has
    // begun, so that a superseded load never lands.
    bool append(Load load, site::Novel novel);

    const std::vector<site::Novel>& novels() const { return novels_; }
    int size() const { return static_cast<int>(novels_.size()); }
    // The novel at `index`; empty texts for an index out of range.
    site::Novel at(int index) const;

    // Follows the list's current row; an index out of range leaves none current.
    void set_current(int index);
    int current_index() const { return current_; }
    // The current novel; empty texts when none is current.
    site::Novel current() const { return at(current_); }

  private:
    std::vector<site::Novel> novels_;
    int current_ = -1;
    Load latest_ = 0;
};

}  // namespace lorevane::novels
