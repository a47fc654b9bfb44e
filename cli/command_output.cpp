/*
 * Reports how a command ends. Usage errors and request failures go to standard error with their
 * exit codes, and JSON goes to standard output. report_no_page chooses which failure report an
 * Answer needs. read_download_page builds on report_no_page: it converts the id to GBK before
 * asking the reader, then checks the answer, a stop signal and an empty download address, in that
 * order. JsonArrayOutput streams an array one element at a time; add comes before end, and its
 * any_ flag picks the opening bracket or the separating comma.
 */
#include "command_output.h"

#include <cstdio>

#include "site/download_page.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

int report_bad_use(const std::string& message) {
    std::fprintf(stderr,
                 "lorevane-cli: %s\nusage: lorevane-cli [--site URL] [--json] [--verbose] "
                 "COMMAND ...  (see lorevane-cli --help)\n",
                 message.c_str());
    return bad_use;
}

namespace {

std::string json_text(const nlohmann::json& document) {
    // Indents by two spaces and keeps non-ASCII characters unescaped; the replace handler
    // substitutes invalid UTF-8 bytes instead of throwing.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void print_json(const nlohmann::json& document) {
    std::printf("%s\n", json_text(document).c_str());
}

void JsonArrayOutput::add(const nlohmann::json& element) {
    // One level in: a line break inside the element's text can only be the layout's, since
    // strings escape theirs.
    std::string text = "  ";
    for (const char c : json_text(element)) {
        text += c;
        if (c == '\n') text += "  ";
    }
    // The first element opens the array and later ones are preceded by a comma, so no trailing
    // comma appears; the element's last line has no line break until the next add or end supplies
    // one.
    std::printf("%s%s", any_ ? ",\n" : "[\n", text.c_str());
    any_ = true;
}

void JsonArrayOutput::end() {
    // With nothing added this prints an empty array, so the output is valid JSON either way.
    std::printf("%s", any_ ? "\n]\n" : "[]\n");
}

int report_unreachable(net::RequestFailure failure, const std::string& error_text) {
    std::fprintf(stderr, "lorevane-cli: %s%s%s\n",
                 text::to_utf8(net::failure_message(failure)).c_str(),
                 error_text.empty() ? "" : ": ", error_text.c_str());
    return unreachable;
}

int report_error_status(const site::Answer& answer, const std::string& address) {
    std::fprintf(stderr, "lorevane-cli: the site answered %s for %s\n",
                 text::to_utf8(answer.status_text).c_str(), text::to_utf8(address).c_str());
    return unreachable;
}

std::optional<int> report_no_page(const site::Answer& answer, const std::string& address) {
    if (answer.unreachable()) return report_unreachable(*answer.failure, answer.error_text);
    if (answer.error_status()) return report_error_status(answer, address);
    return std::nullopt;
}

std::optional<int> read_download_page(const site::Reader& reader, const std::string& id,
                                      site::DownloadPage& page) {
    const std::string gbk_id = text::to_gbk(id);
    page = reader.download_page(gbk_id);
    // The address is built from the GBK id, matching what report_error_status expects.
    if (const std::optional<int> code = report_no_page(
            page.answer, site::download_page_address(reader.site_base_url(), gbk_id)))
        return code;
    // Checked after the fetch and before judging the page, so a fetch cut short by a signal gives
    // interrupted rather than not_there.
    if (stop_signal()) return interrupted;
    if (page.address.empty()) {
        std::fprintf(stderr, "lorevane-cli: the download page of novel %s has no download links\n",
                     id.c_str());
        return not_there;
    }
    return std::nullopt;
}

}  // namespace lorevane::cli
