#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"

namespace lorevane::cli {

// A command of commands, as lorevane-cli itself is one: each of the queue's own commands adds
// its options to its part of the command line, and the one given runs.
Command queue_command() {
    auto actions = std::make_shared<std::vector<Command>>(
        std::vector<Command>{queue_add_command(), queue_list_command(), queue_run_command(),
                             queue_remove_command(), queue_clear_command()});
    auto parts = std::make_shared<std::vector<CLI::App*>>();
    return {"queue", "The download queue the window shares: add, list, run, remove, clear",
            [actions, parts](CLI::App& command) {
                command.require_subcommand(1);
                for (const Command& action : *actions) {
                    parts->push_back(command.add_subcommand(std::string(action.name),
                                                            std::string(action.description)));
                    if (action.setup) action.setup(*parts->back());
                }
            },
            [actions, parts](Context& context) {
                // The parse let exactly one of them through.
                for (std::size_t i = 0; i < parts->size(); ++i)
                    if ((*parts)[i]->parsed()) return (*actions)[i].run(context);
                return static_cast<int>(bad_use);
            }};
}

}  // namespace lorevane::cli
