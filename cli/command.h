#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/download_queue.h"
#include "history/history.h"
#include "net/session.h"
#include "site/reader.h"

// lorevane-cli as a table of commands: each names itself, adds its options and arguments to its
// own part of the command line, and runs with what the program set up for every command.
namespace lorevane::cli {

// The options before the command.
struct GlobalOptions {
    std::string site;
    bool json = false;
    bool verbose = false;
};

// What a command runs with: the options, and one session with one reader on the site in use.
class Context {
  public:
    Context(const GlobalOptions& options, net::Session& session, const site::Reader& reader);

    const GlobalOptions& options;
    net::Session& session;
    const site::Reader& reader;

    // The history the window shares, opened on first use: most commands never touch it.
    history::History& history();
    // The same history for a command that only reads it (its records, the marks of the novels
    // it prints): the one already open, or one opened only to read (History::open_to_read).
    const history::History& history_to_read();
    // The download queue in the history's file, opened on first use after the history; null,
    // with a line on standard error, when that file holds no queue that can be used.
    history::DownloadQueue* queue();
    // The same queue for a command that only reads it, opened after history_to_read; null when
    // there is no history file (history_to_read().file_missing(): nothing is queued), and, with
    // a line on standard error, when the file holds no queue that can be read.
    const history::DownloadQueue* queue_to_read();

  private:
    std::unique_ptr<history::History> history_;
    std::unique_ptr<history::History> history_to_read_;
    std::unique_ptr<history::DownloadQueue> queue_;
};

struct Command {
    std::string_view name;
    std::string_view description;
    // Adds the command's options and arguments; they are read when `run` is called.
    std::function<void(CLI::App& command)> setup;
    // Checks what was given (bad use is exit 2, before any request) and does the work; returns
    // the exit code.
    std::function<int(Context& context)> run;
};

// Every command, in the order --help lists them: the table lorevane-cli runs.
std::vector<Command> command_table();

Command categories_command();
Command list_command();
Command search_command();
Command show_command();
Command cover_command();
Command download_command();
Command history_command();
Command verify_command();
Command updates_command();
Command check_site_command();
Command queue_command();
Command toc_command();
Command read_command();
Command export_command();

// The queue command's own commands, in the order its --help lists them.
Command queue_add_command();
Command queue_list_command();
Command queue_run_command();
Command queue_remove_command();
Command queue_clear_command();

}  // namespace lorevane::cli
