#pragma once

namespace lorevane::app {

// The busy cursor over every window of the program while it lives: handlers hold one while
// they run, since a page fetch blocks them. Nested holders stack.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The ordinary cursor while it lives, over a busy one: a dialog waits on the user, not on the
// program.
class NormalCursor {
  public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

  private:
    bool pushed_;
};

}  // namespace lorevane::app
