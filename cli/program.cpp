/*
 * Builds the command line from the command table, parses it, and settles the site address. It then
 * opens one session and reader on that address and hands them, through a Context, to the single
 * command that was given. Each Command's setup adds its options to its own subcommand before the
 * parse. After the parse, its run gets the context.
 */
#include "program.h"

#include <cstdio>
#include <string>

#include "command_output.h"
#include "program_version.h"
#include "settings/site_addresses.h"
#include "stop_signal.h"

namespace lorevane::cli {

int run(const std::vector<Command>& commands, int argc, const char* const* argv) {
    CLI::App app{"小说站的目录和下载，供终端和脚本使用。", "lorevane-cli"};
    app.set_version_flag("--version", std::string(release_version));
    // With exactly one command required, a missing or extra command becomes a ParseError and is
    // reported as bad use.
    app.require_subcommand(1);
    GlobalOptions options;
    const std::string built_in = settings::built_in_site_addresses().site_base_url;
    CLI::Option* site_flag =
        app.add_option("--" + std::string(settings::site_option.name), options.site,
                       std::string(settings::site_option.description) + " " + built_in);
    site_flag->option_text(std::string(settings::address_value_name));
    app.add_flag("--json", options.json, "Print one JSON document on standard output");
    app.add_flag("--verbose", options.verbose, "Log every request on standard error");
    std::vector<CLI::App*> parts;
    for (const Command& command : commands) {
        parts.push_back(
            app.add_subcommand(std::string(command.name), std::string(command.description)));
        if (command.setup) command.setup(*parts.back());
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version print through CLI11 and end with its exit code, before any session is
        // made.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return report_bad_use(e.what());
    }

    std::string site_base_url = built_in;
    // The built-in address holds unless --site appears. A given value that
    // site_address_from_option rejects comes back empty, and the command does not run.
    if (site_flag->count() > 0) {
        site_base_url = settings::site_address_from_option(options.site);
        if (site_base_url.empty()) {
            return report_bad_use("--site wants " + std::string(settings::site_option.wanted) +
                                  ": " + options.site);
        }
    }
    // The session polls the stop signal, so Ctrl-C can end a request in progress.
    net::Session session([] { return stop_signal() == 0; });
    if (options.verbose) {
        session.set_log(
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    const site::Reader reader(session, site_base_url);
    Context context(options, session, reader);
    // The parse let exactly one command through.
    std::size_t given = 0;
    while (!parts[given]->parsed()) ++given;
    // parts was filled in the table's order, so the same index picks the command's run.
    return commands[given].run(context);
}

}  // namespace lorevane::cli
