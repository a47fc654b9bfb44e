/*
 * Implements `queue clear`: it removes finished items and reports how many, as JSON or as a line
 * of text.
 */
#include <cstdio>

#include "command.h"
#include "command_output.h"

namespace lorevane::cli {

Command queue_clear_command() {
    return {"clear", "Take the complete items off the queue", {}, [](Context& context) {
                history::DownloadQueue* queue = context.queue();
                if (queue == nullptr) return static_cast<int>(failed);
                // clear_finished returns the count it removed; zero is reported like any other
                // count.
                const int cleared = queue->clear_finished();
                if (context.options.json)
                    print_json({{"cleared", cleared}});
                else
                    std::printf("清除了 %d 项\n", cleared);
                return static_cast<int>(success);
            }};
}

}  // namespace lorevane::cli
