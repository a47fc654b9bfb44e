#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "novel_id.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

// The novels of the site in use leave the queue; their files stay where they are.
Command queue_remove_command() {
    auto ids = std::make_shared<std::vector<std::string>>();
    return {
        "remove", "Take novels off the queue (their files stay)",
        [ids](CLI::App& command) {
            command.add_option("ID", *ids, "The novels' ids, as the list gives them")->required();
        },
        [ids](Context& context) -> int {
            for (std::string& id : *ids)
                if (!make_canonical(id)) return report_bad_id(id);
            history::DownloadQueue* queue = context.queue();
            if (queue == nullptr) return failed;
            int worst = success;
            for (const std::string& id : *ids) {
                const std::optional<history::QueueItem> item =
                    queue->find(context.reader.site_base_url(), text::to_gbk(id));
                if (!item) {
                    std::fprintf(stderr, "lorevane-cli: novel %s is not in the queue\n",
                                 id.c_str());
                    worst = std::max(worst, static_cast<int>(not_there));
                } else if (item->state == history::QueueState::running ||
                           item->state == history::QueueState::removing ||
                           !queue->remove(item->item)) {
                    // Its transfer must end before the item that names its file goes; the
                    // command line does not wait for it.
                    std::fprintf(stderr,
                                 "lorevane-cli: novel %s cannot be removed while a runner "
                                 "downloads it\n",
                                 id.c_str());
                    worst = std::max(worst, static_cast<int>(failed));
                }
            }
            return worst;
        }};
}

}  // namespace lorevane::cli
