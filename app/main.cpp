/*
 * Reads the command line against the built-in site addresses; when that yields an exit code the
 * program ends with it, otherwise it runs with the chosen addresses and read request.
 */
#include "app/command_line.h"
#include "app/program.h"
#include "program_version.h"
#include "settings/site_addresses.h"

int main(int argc, char* argv[]) {
    using namespace lorevane;
    const app::CommandLine command_line = app::read_command_line(
        argc, argv, settings::built_in_site_addresses(), std::string(release_version));
    if (command_line.exit_code) return *command_line.exit_code;
    return app::run_program(argc, argv,
                            {command_line.addresses.site_base_url,
                             command_line.addresses.update_page_url, program_version},
                            command_line.read);
}
