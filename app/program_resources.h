#pragma once

#include <QIcon>

#include "text/gbk_text.h"

// The pictures built into the program.
namespace lorevane::app {

// The picture shown for a novel without a cover.
text::Bytes placeholder_picture();
// The program's icon, the one its desktop entry shows.
QIcon program_icon();

}  // namespace lorevane::app
