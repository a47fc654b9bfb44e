#pragma once

#include <functional>
#include <vector>

#include "site/novel.h"

namespace lorevane::app {

// What the download queue offers the program's other windows: the main window's 加入下载队列
// and the library's 重新下载 hand it novels, 下载队列 opens its window. The program fills it in;
// a hook left empty does nothing.
struct QueueHooks {
    // Adds the novels, in the order given, to the queue.
    std::function<void(const std::vector<site::Novel>& novels)> queue_novels;
    std::function<void()> open_queue_window;
};

}  // namespace lorevane::app
