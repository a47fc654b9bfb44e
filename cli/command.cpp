/*
 * Builds the command table and the Context's resources, opened on first use. The writable history,
 * a read-only history and the queue are each opened at most once and then kept. The read-only
 * accessors reuse a writable object that is already open. The queue is opened only after the
 * history proves usable, because opening the history brings its file to the schema that holds the
 * queue.
 */
#include "command.h"

#include <cstdio>

#include "history/user_history.h"
#include "settings/user_folders.h"

namespace lorevane::cli {

Context::Context(const GlobalOptions& global_options, net::Session& network_session,
                 const site::Reader& site_reader)
    : options(global_options), session(network_session), reader(site_reader) {}

std::vector<Command> command_table() {
    return {categories_command(), list_command(),       search_command(),  show_command(),
            cover_command(),      download_command(),   history_command(), verify_command(),
            updates_command(),    check_site_command(), queue_command(),   toc_command(),
            read_command(),       export_command()};
}

history::History& Context::history() {
    if (!history_) history_ = history::open_user_history("lorevane-cli");
    return *history_;
}

const history::History& Context::history_to_read() {
    if (history_) return *history_;
    // Opened only when no writable history exists yet; a later call to history() still opens its
    // own writable one.
    if (!history_to_read_) history_to_read_ = history::open_user_history_to_read("lorevane-cli");
    return *history_to_read_;
}

namespace {

void say_queue_unusable() {
    std::fprintf(stderr, "lorevane-cli: the download queue in %s cannot be used\n",
                 settings::history_path().c_str());
}

}  // namespace

history::DownloadQueue* Context::queue() {
    if (queue_) return queue_.get();
    // The history brings the file to the schema that holds the queue.
    if (history().usable()) queue_ = history::DownloadQueue::open(settings::history_path());
    if (!queue_) say_queue_unusable();
    return queue_.get();
}

const history::DownloadQueue* Context::queue_to_read() {
    if (queue_) return queue_.get();
    const history::History& history = history_to_read();
    // No history file means nothing was ever queued, so null comes back without the error line.
    if (history.file_missing()) return nullptr;
    if (history.usable()) queue_ = history::DownloadQueue::open(settings::history_path());
    if (!queue_) say_queue_unusable();
    return queue_.get();
}

}  // namespace lorevane::cli
