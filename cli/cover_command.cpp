/*
 * Saves a novel's cover picture. It fetches the novel's post page, takes the cover address from
 * it, downloads the picture and writes it to a newly created file, printing the file's name on
 * success. cover_command registers the ID argument and the -o option on a shared Wanted; parsing
 * fills it, and the run lambda then canonicalises the id and calls save_cover. Each network step
 * is followed by a stop-signal check, so an interrupt returns before the next request or the
 * write.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "command_output.h"
#include "download/safe_file_name.h"
#include "novel_id.h"
#include "site/novel.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// Saves the novel's cover picture in `file`, or in the id and the picture's extension; an
// existing file is left as it is.
int save_cover(Context& context, const std::string& id, std::string file) {
    const site::Reader& reader = context.reader;
    const std::string gbk_id = text::to_gbk(id);
    const std::string post = site::post_page_address(reader.site_base_url(), gbk_id);
    const site::PostPage page = reader.post_page(post);
    if (const std::optional<int> code = report_no_page(page.answer, post)) return *code;
    if (stop_signal()) return interrupted;
    // A page that shows no cover is not_there: there is nothing to fetch.
    if (!page.cover_address) {
        std::fprintf(stderr, "lorevane-cli: novel %s shows no cover\n", id.c_str());
        return not_there;
    }
    const text::Bytes picture = reader.cover_picture(*page.cover_address);
    if (stop_signal()) return interrupted;
    // An empty picture is taken to mean the fetch failed.
    if (picture.empty()) {
        std::fprintf(stderr, "lorevane-cli: the cover of novel %s could not be fetched: %s\n",
                     id.c_str(), text::to_utf8(*page.cover_address).c_str());
        return not_there;
    }
    if (file.empty()) {
        // The default name is built from the GBK id and the picture's extension, then converted to
        // UTF-8 for fopen and the messages.
        file = text::to_utf8(download::download_file_name(
            gbk_id, download::address_extension(*page.cover_address), gbk_id));
    }
    // "x": the file is created, never an existing one opened.
    std::FILE* out = std::fopen(file.c_str(), "wbx");
    if (out == nullptr) {
        std::fprintf(stderr, "lorevane-cli: cannot create %s: %s\n", file.c_str(),
                     std::strerror(errno));
        return failed;
    }
    const bool written = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
    // fclose runs even when fwrite fell short, so the handle is always closed, and its result also
    // catches buffered bytes that could not be flushed.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "lorevane-cli: cannot write %s\n", file.c_str());
        // Because "x" guarantees this run created the file, removing the partial file never
        // deletes one that existed before.
        std::remove(file.c_str());
        return failed;
    }
    std::printf("%s\n", file.c_str());
    return success;
}

}  // namespace

Command cover_command() {
    struct Wanted {
        std::string id;
        std::string file;
    };
    // Shared so that the option-adding lambda and the run lambda fill and read the same Wanted
    // after this function returns.
    auto wanted = std::make_shared<Wanted>();
    return {"cover", "Save a novel's cover picture",
            [wanted](CLI::App& command) {
                command.add_option("ID", wanted->id, "The novel's id, as the list gives it")
                    ->required();
                command
                    .add_option("-o", wanted->file,
                                "The file (default: the id and the picture's extension)")
                    ->option_text("FILE");
            },
            [wanted](Context& context) {
                if (!make_canonical(wanted->id)) return report_bad_id(wanted->id);
                return save_cover(context, wanted->id, wanted->file);
            }};
}

}  // namespace lorevane::cli
