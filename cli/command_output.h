#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "net/request_failure.h"
#include "site/reader.h"

// What every command of lorevane-cli says on its way out: its exit code, its JSON document, and
// the failure when the site could not be reached or answered a page with an HTTP error status.
namespace lorevane::cli {

enum Exit {
    success = 0,
    not_there = 1,
    bad_use = 2,
    unreachable = 3,
    failed = 4,
    // Another download holds the novel's file.
    busy = 5,
    // Stopped by a signal; the program ends with 128 and the signal's number, 130 after Ctrl-C.
    interrupted = 130
};

// A one-line message on what was wrong with the command line, and the usage, on standard error;
// returns `bad_use`.
int report_bad_use(const std::string& message);

// One JSON document on standard output; text that is not UTF-8 is replaced, never thrown on.
void print_json(const nlohmann::json& document);

// The failure as the log and the window number it, with libcurl's words when it gave some, on
// standard error; returns `unreachable`.
int report_unreachable(net::RequestFailure failure, const std::string& error_text);

// The HTTP error status the site answered `address` (GBK) with, on standard error; returns
// `unreachable`.
int report_error_status(const site::Answer& answer, const std::string& address);

// When the request for `address` (GBK) brought no page to read, because the site could not be
// reached or answered with an HTTP error status, says so and gives `unreachable`; else none.
std::optional<int> report_no_page(const site::Answer& answer, const std::string& address);

// Reads the download page of novel `id` (UTF-8) into `page`, for a command that fetches or
// queues its archive; when the page brought nothing to read, the command was interrupted, or the
// page has no download links, says so and gives the exit code; else none.
std::optional<int> read_download_page(const site::Reader& reader, const std::string& id,
                                      site::DownloadPage& page);

}  // namespace lorevane::cli
