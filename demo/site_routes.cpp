/*
 * Maps a request target to a Reply. answer splits off the query, picks a handler by path prefix
 * and passes it the remaining text; each handler turns unparsable or unknown input into the 404
 * page. Archive downloads go through archive_answer instead, which percent-decodes the path,
 * builds the novel's archive for the edition and cuts out a single requested byte range.
 * query_value, positive_number and take_prefix are the shared parsers, and byte_range reads the
 * Range value into a ByteRange clipped to the archive size.
 */
#include "demo/site_routes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "demo/cover_files.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "text/gbk_text.h"

namespace lorevane::demo {

namespace {

// Bytes of the broken cover: a PNG cut off inside its header chunk.
constexpr std::size_t broken_cover_length = 64;

// The decoded value of the first parameter `name` of a query string.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    // Walks the &-separated items from left to right and returns on the first name match, so
    // "page=2&page=3" yields "2". An item without '=' yields an empty string rather than nothing.
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view item = query.substr(0, end);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            return equals == std::string_view::npos
                       ? std::string()
                       : text::percent_decoded(item.substr(equals + 1), true);
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// A page number or a novel's id: a whole number from 1 up, or none.
std::optional<int> positive_number(std::string_view text) {
    // The range 1 to INT_MAX is checked on the 64-bit value before narrowing, so "0" or
    // "3000000000" gives none instead of a wrapped int.
    const std::optional<std::int64_t> value = text::whole_number(text);
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*value);
}

// Removes the prefix only when it matches and leaves text untouched otherwise, so callers can try
// several prefixes in a row.
bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

Reply search_reply(std::string_view base_url, std::string_view query, int edition) {
    const std::optional<std::string> keyword = query_value(query, "keyword");
    // With no keyword parameter at all, as on a bare "/", the home page is shown. A keyword that
    // is present but empty still reaches search_page, which shows its prompt.
    if (!keyword) return home_page(base_url);
    int page = 1;
    if (const std::optional<std::string> page_text = query_value(query, "page")) {
        // A page number that is no number lists nothing, like one past the last page.
        page = positive_number(*page_text).value_or(0);
    }
    return search_page(base_url, *keyword, page, edition);
}

// "/sort/N" and "/sort/N/page/K"; `rest` is what follows "/sort/".
Reply listing_reply(std::string_view base_url, std::string_view rest, ListingMarkup markup,
                    int edition) {
    // "/sort/25" has no slash after the number and shows page 1. "/sort/25/page/3" needs 3 to lie
    // within the category's page_count. Anything else after the number, a trailing slash included,
    // gets 404.
    const std::size_t slash = rest.find('/');
    const std::optional<int> number = positive_number(rest.substr(0, slash));
    const Category* category = number ? find_category(*number) : nullptr;
    if (category == nullptr) return not_found_page(base_url);
    if (slash == std::string_view::npos)
        return listing_page(base_url, *category, 1, markup, edition);
    rest.remove_prefix(slash);
    if (!take_prefix(rest, "/page/")) return not_found_page(base_url);
    const std::optional<int> page = positive_number(rest);
    if (!page || *page > category->page_count) return not_found_page(base_url);
    return listing_page(base_url, *category, *page, markup, edition);
}

Reply post_reply(std::string_view base_url, std::string_view id_text, int edition) {
    // A non-numeric id and an id that find_novel does not know both get the 404 page.
    const std::optional<int> id = positive_number(id_text);
    const std::optional<Novel> novel = id ? find_novel(*id) : std::nullopt;
    if (!novel) return not_found_page(base_url);
    return post_page(base_url, *novel, edition);
}

// "/covers/<id>.png" and "/covers/<id>.jpg": every novel has both pictures, whatever its post
// page shows, except the two kept for failure cases.
Reply cover_reply(std::string_view base_url, std::string_view name) {
    // The id picks one of four embedded pictures by id % 4, so 230006 is served cover-2.
    // missing_cover_id gets 404 although its novel exists. A name such as "230001.png.x" splits at
    // the first dot, so its extension "png.x" gets 404.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return not_found_page(base_url);
    const std::string_view extension = name.substr(dot + 1);
    const std::optional<int> id = positive_number(name.substr(0, dot));
    if (!id || !find_novel(*id) || *id == missing_cover_id) return not_found_page(base_url);
    if (extension != "png" && extension != "jpg") return not_found_page(base_url);

    std::string_view bytes =
        embedded_file("cover-" + std::to_string(*id % 4) + "." + std::string(extension));
    // The broken cover keeps only the first broken_cover_length bytes of the picture its id % 4
    // selects.
    if (*id == broken_cover_id) bytes = bytes.substr(0, broken_cover_length);
    Reply reply;
    reply.content_type = extension == "png" ? "image/png" : "image/jpeg";
    reply.body = std::string(bytes);
    return reply;
}

Reply download_reply(std::string_view base_url, std::string_view query) {
    // The id comes from the id query parameter, not from the path.
    const std::optional<std::string> id_text = query_value(query, "id");
    const std::optional<int> id = id_text ? positive_number(*id_text) : std::nullopt;
    const std::optional<Novel> novel = id ? find_novel(*id) : std::nullopt;
    if (!novel) return not_found_page(base_url);
    return download_page(base_url, *novel);
}

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix", clipped to the size;
// first past the end is kept so that the caller can refuse it.
struct ByteRange {
    long long first = 0;
    long long last = 0;
};

// Reads only one range; a comma-separated list gives none. With size 1000, "bytes=-200" gives
// 800-999, "bytes=-5000" gives 0-999, "bytes=900-" gives 900-999 and "bytes=500-2000" gives
// 500-999. "bytes=1000-" keeps first at 1000 so the caller can answer 416. A zero suffix, or a
// last below first, gives none.
std::optional<ByteRange> byte_range(std::string_view value, long long size) {
    if (!take_prefix(value, "bytes=") || value.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view first_text = value.substr(0, dash);
    const std::string_view last_text = value.substr(dash + 1);
    if (first_text.empty()) {
        const std::optional<std::int64_t> suffix = text::whole_number(last_text);
        if (!suffix || *suffix == 0) return std::nullopt;
        return ByteRange{std::max<long long>(0, size - *suffix), size - 1};
    }
    const std::optional<std::int64_t> first = text::whole_number(first_text);
    if (!first) return std::nullopt;
    if (last_text.empty()) return ByteRange{*first, size - 1};
    const std::optional<std::int64_t> last = text::whole_number(last_text);
    if (!last || *last < *first) return std::nullopt;
    return ByteRange{*first, std::min<long long>(*last, size - 1)};
}

}  // namespace

std::optional<Reply> archive_answer(std::string_view target, std::string_view range,
                                    std::string_view if_range, int edition) {
    // Only the part before '?' is decoded, because clients send the raw title percent-escaped.
    // After the /files/ or /mirror/ prefix, only the id folder and the extension are compared; the
    // title between them is not.
    const std::string path = text::percent_decoded(target.substr(0, target.find('?')));
    std::string_view rest = path;
    if (!take_prefix(rest, "/files/") && !take_prefix(rest, "/mirror/")) return std::nullopt;
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<int> id = positive_number(rest.substr(0, slash));
    const std::optional<Novel> novel = id ? find_novel(*id) : std::nullopt;
    if (!novel || !rest.ends_with(archive_extension(*novel))) return std::nullopt;

    Reply reply;
    // 7z archives get their own media type, and every other format is served as zip.
    reply.content_type = archive_format(*novel) == ArchiveFormat::seven_zip
                             ? "application/x-7z-compressed"
                             : "application/zip";
    // The archive is built afresh for each request. Its size goes into the ETag together with the
    // id and the edition, for example "230001-2-48213" in quotes, so a new edition or a different
    // size gives a new tag.
    reply.body = novel_archive(*novel, edition);
    const auto size = static_cast<long long>(reply.body.size());
    // Built step by step: one long chain of + trips a false -Wrestrict in GCC 12 at -O2.
    reply.etag = '"';
    reply.etag += std::to_string(novel->id);
    reply.etag += '-';
    reply.etag += std::to_string(edition);
    reply.etag += '-';
    reply.etag += std::to_string(size);
    reply.etag += '"';
    // An If-Range that differs from the tag, or a Range that byte_range cannot read, falls back to
    // the full reply with status 200.
    const bool same_file = if_range.empty() || if_range == reply.etag;
    const std::optional<ByteRange> wanted =
        range.empty() || !same_file ? std::nullopt : byte_range(range, size);
    if (!wanted) return reply;
    if (wanted->first >= size) {
        reply.status = 416;
        reply.content_range = "bytes */" + std::to_string(size);
        reply.body.clear();
        return reply;
    }
    // For "bytes=900-" on 1000 bytes, the reply carries Content-Range "bytes 900-999/1000" and a
    // body of 100 bytes.
    reply.status = 206;
    reply.content_range = "bytes " + std::to_string(wanted->first) + "-" +
                          std::to_string(wanted->last) + "/" + std::to_string(size);
    reply.body = reply.body.substr(static_cast<std::size_t>(wanted->first),
                                   static_cast<std::size_t>(wanted->last - wanted->first + 1));
    return reply;
}

Reply answer(std::string_view base_url, std::string_view target, std::string_view offered_version,
             ListingMarkup listing_markup, int edition) {
    const std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    // Paths are compared as they arrived, with no percent decoding. "/" and "/index.php" both go
    // to the search handler. Each prefix handler receives the path with its prefix already removed
    // by take_prefix.
    if (path == "/" || path == "/index.php") return search_reply(base_url, query, edition);
    if (take_prefix(path, "/sort/")) return listing_reply(base_url, path, listing_markup, edition);
    if (take_prefix(path, "/post/")) return post_reply(base_url, path, edition);
    if (take_prefix(path, "/covers/")) return cover_reply(base_url, path);
    if (path == "/download.php") return download_reply(base_url, query);
    if (path == "/releases") return releases_page(offered_version);
    return not_found_page(base_url);
}

}  // namespace lorevane::demo
