/*
 * Defines the categories command, which takes no options and always succeeds. With --json it
 * prints the site's category table as an array of number-and-name objects; otherwise it prints one
 * "number  name" line per category.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "command.h"
#include "command_output.h"
#include "site/categories.h"

namespace lorevane::cli {

Command categories_command() {
    return {"categories", "The seven categories: number and name", {}, [](Context& context) {
                if (context.options.json) {
                    nlohmann::json list = nlohmann::json::array();
                    for (const site::Category& category : site::categories)
                        list.push_back({{"number", category.number}, {"name", category.name}});
                    print_json(list);
                    return success;
                }
                for (const site::Category& category : site::categories)
                    std::printf("%d  %s\n", category.number, std::string(category.name).c_str());
                return success;
            }};
}

}  // namespace lorevane::cli
