#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The demo site's made-up catalogue. Every novel is computed from small tables, so the
// catalogue is the same on every run and needs no storage. Texts are UTF-8; the pages turn
// them into the charset they are served in.
//
// Fixtures that tests lean on:
// - author "云外客" wrote 23 novels (category 25): a search with three result pages (10, 10, 3);
// - "星槎" stands in four titles (ids 230003, 270002, 270007, 550004): one result page; one of
//   them, "星槎Nova号" (270002), carries Latin letters, so "nova" finds it on the site only
//   when case is ignored;
// - "无此书名" matches nothing.
namespace lorevane::demo {

enum class Pagination {
    last_page_link,   // "<em>k/N</em> <a … title="尾页">": the page count comes from that link
    page_links_only,  // numbered links only, the last one set off by two blanks
};

enum class PageCharset {
    gbk,        // GBK bytes, LF line ends
    utf8_crlf,  // UTF-8 bytes, CR LF line ends
};

struct Category {
    int number;
    std::string_view name;
    int page_count;
    Pagination pagination;
    PageCharset charset;
    std::array<std::string_view, 2> sub_names;  // sub-categories, shown beside each novel
};

// How the post page shows the cover: shape 1 is an image titled 点击查看原图 with its src
// first (PNG), shape 2 a link with target _blank around such an image (JPEG). With both, the
// shape-2 link comes first on the page. The shape follows the novel's index in its category:
// index % 4 of 0, 1, 2, 3 gives image_src, link_target, both, none (ids 230001 to 230004).
enum class CoverShape { image_src, link_target, both, none };

struct Novel {
    int id = 0;
    int category = 0;
    std::string title;
    std::string title_note;  // text between 》 and 作者： on the title line, often empty
    std::string author;
    std::string size;
    std::string publisher;
    int publisher_number = 0;
    std::string time;
    std::string synopsis;  // HTML fragment; line breaks are "\n"
    int sub_category = 0;  // 0 or 1, index into Category::sub_names
    CoverShape cover = CoverShape::none;
};

inline constexpr int novels_per_page = 15;
inline constexpr int results_per_page = 10;

// The novel whose cover address answers 404, and the one whose cover bytes are cut short.
inline constexpr int missing_cover_id = 230005;
inline constexpr int broken_cover_id = 230009;
// The novel whose title holds "/" and "..", and the one whose download page lists only the
// first of the two download links.
inline constexpr int unsafe_title_id = 230007;
inline constexpr int single_link_id = 230008;

std::span<const Category> categories();
const Category* find_category(int number);

// Novel `index` (0-based, in listing order) of a category; none past its last page.
std::optional<Novel> novel_at(const Category& category, int index);
// The novel as the site shows it while its archive is in `edition` (from 1): from the second
// edition on, its time is the day that edition came out, later than any first edition's.
Novel in_edition(Novel novel, int edition);

// A novel by its post number: category number × 10000 + index + 1.
std::optional<Novel> find_novel(int id);

// The site's own search: novels whose title or author contains `keyword`, ASCII letters
// compared without case, in catalogue order. An empty keyword finds nothing.
std::vector<Novel> search(std::string_view keyword);

}  // namespace lorevane::demo
