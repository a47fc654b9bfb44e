#pragma once

#include "ui/window_operations.h"

namespace lorevane::ui {

// Tells the user that a page the program needs could not be fetched at all (no connection, no
// response, a time-out): an OK box without icon or title, "请检查网络连接是否正常".
void show_network_message(WindowOperations& ops);

}  // namespace lorevane::ui
