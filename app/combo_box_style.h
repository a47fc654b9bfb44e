#pragma once

#include <QStyle>

namespace lorevane::app {

// The look of the program's drop-down lists: the desktop's style with the arrow's part at
// most 13 pixels wide, the room it gives up going to the chosen item's text, so that the
// narrow page picker shows a three-digit page number in full. One object for the life of
// the application; the lists use it, they do not own it.
QStyle* combo_box_style();

}  // namespace lorevane::app
