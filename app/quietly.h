#pragma once

#include <new>

namespace lorevane::app {

// Runs an event handler. One that runs out of memory ends where it stands, with the quiet
// result of a failure: nothing may unwind through the toolkit's event dispatch, and the program
// goes on.
template <typename Handler>
void quietly(Handler handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace lorevane::app
