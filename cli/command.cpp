#include "command.h"

#include "history/user_history.h"

namespace lorevane::cli {

Context::Context(const GlobalOptions& global_options, net::Session& network_session,
                 const site::Reader& site_reader)
    : options(global_options), session(network_session), reader(site_reader) {}

std::vector<Command> command_table() {
    return {categories_command(), list_command(),      search_command(),  show_command(),
            cover_command(),      download_command(),  history_command(), verify_command(),
            updates_command(),    check_site_command()};
}

history::History& Context::history() {
    if (!history_) history_ = history::open_user_history("lorevane-cli");
    return *history_;
}

}  // namespace lorevane::cli
