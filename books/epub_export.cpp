#include "books/epub_export.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "books/book_source.h"
#include "books/zip_library.h"
#include "download/sha1_digest.h"
#include "text/markup_text.h"

namespace lorevane::books {
namespace {

// Deflate's fastest level: on a long novel the default level made the file a few percent smaller
// in more than twice the time.
constexpr zip_uint32_t deflate_level = 1;

// Called only once write_epub has found the library loaded.
const ZipLibrary& zip() {
    return zip_library().functions;
}

std::string xml(std::string_view text) {
    std::string out;
    text::append_xml_text(out, text);
    return out;
}

// A label that shows: a title of blanks alone would leave an empty link.
std::string label(std::string_view title) {
    return trim_line(title).empty() ? std::string("（无题）") : std::string(title);
}

// "s00001.xhtml": in reading order, and ASCII whatever the chapter is called.
std::string section_file(std::size_t number) {
    const std::string digits = std::to_string(number);
    std::string name = "s";
    if (digits.size() < 5) name.append(5 - digits.size(), '0');
    name += digits;
    name += ".xhtml";
    return name;
}

std::string utc_time(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string_view xhtml_head() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"zh\" lang=\"zh\">\n<head>\n";
}

std::string xhtml_start(std::string_view title, std::string_view body_class = {}) {
    std::string out(xhtml_head());
    out += "<title>" + xml(label(title)) +
           "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n";
    out += body_class.empty() ? "<body>\n" : "<body class=\"" + std::string(body_class) + "\">\n";
    return out;
}

constexpr std::string_view xhtml_end = "</body>\n</html>\n";

// No colours anywhere: the reader's own (a night mode) keep every line readable. A heading
// keeps to the text it heads.
constexpr std::string_view stylesheet =
    "body { margin: 0 0.5em; line-height: 1.7; }\n"
    "p { text-indent: 2em; margin: 0 0 0.4em 0; text-align: justify; }\n"
    "h1, h2 { text-align: center; font-weight: bold; line-height: 1.4; margin: 1.2em 0 1em 0;\n"
    "  page-break-after: avoid; break-after: avoid; page-break-inside: avoid; }\n"
    "h1 { font-size: 1.5em; }\n"
    "h2 { font-size: 1.25em; }\n"
    "body.title-page h1 { margin-top: 30%; }\n"
    "body.title-page p { text-indent: 0; text-align: center; }\n"
    "body.cover { margin: 0; text-align: center; }\n"
    "body.cover img { max-width: 100%; max-height: 100%; }\n";

// One entry of the contents as the text between it and the next entry.
struct Section {
    const ContentsEntry* entry = nullptr;
    std::string heading;  // shown above the text; empty when none
    bool chapter_heading = false;
    std::size_t body = 0;  // bytes of the book's text
    std::size_t end = 0;
    std::string file;  // empty: nothing of its own to show, its link goes to the next file
    std::string target;
};

// The first line of `text` from `at` that holds more than blanks, without them; none when
// there is none. `at` moves past it.
std::optional<std::string_view> next_paragraph(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trim_line(text.substr(at, end - at));
        at = end + 1;
        if (!line.empty()) return line;
    }
    return std::nullopt;
}

std::vector<Section> sections_of(const Book& book) {
    const std::string_view text = book.text;
    std::vector<Section> sections;
    sections.reserve(book.contents.size());
    std::size_t files = 0;
    for (std::size_t i = 0; i < book.contents.size(); ++i) {
        const ContentsEntry& entry = book.contents[i];
        Section section;
        section.entry = &entry;
        section.body = std::min(entry.offset, text.size());
        section.end = i + 1 < book.contents.size() ? book.contents[i + 1].offset : text.size();
        section.end = std::clamp(section.end, section.body, text.size());
        if (entry.level == Level::part || entry.piece > 1) {
            // Neither a text file's name nor the place a long chapter is cut is in the text.
            section.heading = shown_title(entry);
        } else if (!entry.untitled && !entry.title.empty()) {
            // The heading is the first line, or begins it when it was found inside a long one.
            std::size_t at = 0;
            const auto first =
                next_paragraph(text.substr(section.body, section.end - section.body), at);
            if (first && first->starts_with(entry.title)) {
                section.heading = entry.title;
                section.body =
                    static_cast<std::size_t>(first->data() - text.data()) + entry.title.size();
            }
        }
        section.chapter_heading = entry.level == Level::chapter;
        std::size_t at = 0;
        const bool body =
            next_paragraph(text.substr(section.body, section.end - section.body), at).has_value();
        if (!section.heading.empty() || body) section.file = section_file(++files);
        sections.push_back(std::move(section));
    }
    // A volume that opens with its first chapter links to it; one with nothing after it, to
    // the file before.
    std::string next;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        if (!it->file.empty()) next = it->file;
        it->target = next;
    }
    std::string before;
    for (Section& section : sections) {
        if (!section.file.empty()) before = section.file;
        if (section.target.empty()) section.target = before;
    }
    return sections;
}

void render_section(std::string& out, const Section& section, std::string_view text) {
    out = xhtml_start(shown_title(*section.entry));
    if (!section.heading.empty()) {
        const char* tag = section.chapter_heading ? "h2" : "h1";
        out += "<";
        out += tag;
        out += ">";
        text::append_xml_text(out, section.heading);
        out += "</";
        out += tag;
        out += ">\n";
    }
    const std::string_view body = text.substr(section.body, section.end - section.body);
    std::size_t at = 0;
    while (const auto line = next_paragraph(body, at)) {
        out += "<p>";
        text::append_xml_text(out, *line);
        out += "</p>\n";
    }
    out += xhtml_end;
}

// The contents as a tree: volumes under parts, chapters under volumes.
struct Node {
    std::string label;
    std::string target;
    std::vector<Node> children;
};

std::vector<Node> contents_tree(const std::vector<Section>& sections, std::size_t& depth) {
    std::vector<Node> roots;
    // The open node of each level above, and its level.
    std::vector<std::pair<Node*, Level>> open;
    depth = 0;
    for (const Section& section : sections) {
        if (section.target.empty()) continue;
        const Level level = section.entry->level;
        while (!open.empty() && open.back().second >= level) open.pop_back();
        std::vector<Node>& siblings = open.empty() ? roots : open.back().first->children;
        siblings.push_back({label(shown_title(*section.entry)), section.target, {}});
        open.emplace_back(&siblings.back(), level);
        depth = std::max(depth, open.size());
    }
    return roots;
}

void add_nav_list(std::string& out, const std::vector<Node>& nodes) {
    out += "<ol>\n";
    for (const Node& node : nodes) {
        out += "<li><a href=\"" + node.target + "\">" + xml(node.label) + "</a>";
        if (!node.children.empty()) {
            out += "\n";
            add_nav_list(out, node.children);
        }
        out += "</li>\n";
    }
    out += "</ol>\n";
}

// playOrder follows the reading order: links to one file share its number.
void add_nav_points(std::string& out, const std::vector<Node>& nodes, std::size_t& id,
                    std::size_t& order, std::string& last_target) {
    for (const Node& node : nodes) {
        if (node.target != last_target) {
            ++order;
            last_target = node.target;
        }
        out += "<navPoint id=\"n" + std::to_string(++id) + "\" playOrder=\"" +
               std::to_string(order) + "\"><navLabel><text>" + xml(node.label) +
               "</text></navLabel><content src=\"" + node.target + "\"/>\n";
        add_nav_points(out, node.children, id, order, last_target);
        out += "</navPoint>\n";
    }
}

// What the chapters' files share: the text, and the one file made last. libzip asks a file's
// size, then reads it; the file made for the size is kept for the read, and only that one.
struct SectionFiles {
    std::string_view text;
    time_t modified = 0;
    // Told when a file has been read; once `going` is false, no file opens.
    std::function<void()> written;
    bool going = true;
    const Section* made_for = nullptr;
    std::string made;
};

// A chapter's file, made when libzip reads it and let go when it has read it, so that the
// book's text is held once however long it is.
class SectionSource {
  public:
    SectionSource(const Section& section, SectionFiles& files) : section_(section), files_(files) {
        zip().error_init(&error_);
    }
    ~SectionSource() { zip().error_fini(&error_); }
    SectionSource(const SectionSource&) = delete;
    SectionSource& operator=(const SectionSource&) = delete;

    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        try {
            return static_cast<SectionSource*>(self)->answer(data, length, command);
        } catch (const std::bad_alloc&) {
            zip().error_set(&static_cast<SectionSource*>(self)->error_, ZIP_ER_MEMORY, 0);
            return -1;
        }
    }

  private:
    void make() {
        if (files_.made_for == &section_) return;
        render_section(files_.made, section_, files_.text);
        files_.made_for = &section_;
        size_ = files_.made.size();
    }

    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                if (!files_.going) {
                    zip().error_set(&error_, ZIP_ER_CANCELLED, 0);
                    return -1;
                }
                make();
                reading_.swap(files_.made);
                files_.made_for = nullptr;
                read_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length),
                                                                reading_.size() - read_);
                std::memcpy(data, reading_.data() + read_, count);
                read_ += count;
                return static_cast<zip_int64_t>(count);
            }
            case ZIP_SOURCE_CLOSE:
                if (read_ == reading_.size() && !told_) {
                    told_ = true;
                    files_.written();
                }
                // Assigning an empty string would keep the capacity: every file's would stay.
                std::string().swap(reading_);
                return 0;
            case ZIP_SOURCE_STAT: {
                if (length < sizeof(zip_stat_t)) {
                    zip().error_set(&error_, ZIP_ER_INVAL, 0);
                    return -1;
                }
                auto* stat = static_cast<zip_stat_t*>(data);
                if (!size_) make();
                zip().stat_init(stat);
                stat->size = *size_;
                stat->mtime = files_.modified;
                stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip().error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip().source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                        ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                        ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip().error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    const Section& section_;
    SectionFiles& files_;
    zip_error_t error_;
    std::string reading_;
    std::size_t read_ = 0;
    std::optional<std::size_t> size_;
    bool told_ = false;
};

struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip().discard(archive); }
};

// What the archive reads from must outlive it: libzip reads every source when it is closed.
class EpubWriter {
  public:
    EpubWriter(zip_t* archive, time_t modified,
               std::vector<std::unique_ptr<std::string>>& documents)
        : archive_(archive), modified_(modified), documents_(documents) {}

    // Adds `bytes`, which must live until the archive is closed.
    bool add(const char* name, std::string_view bytes, bool compressed) {
        zip_source_t* source = zip().source_buffer(archive_, bytes.data(), bytes.size(), 0);
        return source != nullptr && add(name, source, compressed);
    }
    bool add_document(const char* name, std::string bytes) {
        documents_.push_back(std::make_unique<std::string>(std::move(bytes)));
        return add(name, *documents_.back(), true);
    }
    bool add(const char* name, zip_source_t* source, bool compressed) {
        const zip_int64_t index = zip().file_add(archive_, name, source, 0);
        if (index < 0) {
            zip().source_free(source);
            return false;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        return zip().set_file_compression(archive_, at, compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                          compressed ? deflate_level : 0) == 0 &&
               zip().file_set_mtime(archive_, at, modified_, 0) == 0;
    }

  private:
    zip_t* archive_;
    time_t modified_;
    std::vector<std::unique_ptr<std::string>>& documents_;
};

}  // namespace

std::string book_identifier(std::string_view name) {
    // The URL namespace, 6ba7b811-9dad-11d1-80b4-00c04fd430c8.
    static constexpr unsigned char url_namespace[] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad,
                                                      0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0,
                                                      0x4f, 0xd4, 0x30, 0xc8};
    std::string named(reinterpret_cast<const char*>(url_namespace), sizeof url_namespace);
    named += name;
    std::string hash = download::sha1_digest(named);
    if (hash.size() < 16) return {};
    hash[6] = static_cast<char>((hash[6] & 0x0F) | 0x50);
    hash[8] = static_cast<char>((hash[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string identifier = "urn:uuid:";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) identifier += '-';
        const auto byte = static_cast<unsigned char>(hash[i]);
        identifier += digits[byte >> 4];
        identifier += digits[byte & 0xF];
    }
    return identifier;
}

std::string novel_identifier(std::string_view site_base_url, std::string_view id) {
    std::string name(site_base_url);
    name += '/';
    name += id;
    return book_identifier(name);
}

bool write_epub(const Book& book, const EpubOptions& options, const std::string& path,
                std::string& error) {
    if (options.identifier.empty()) {
        error = "the book has no identifier";
        return false;
    }
    const std::string title =
        label(options.title.empty() && !book.parts.empty()
                  ? std::filesystem::path(book.parts.front().name).stem().string()
                  : options.title);
    std::string_view cover;
    if (options.cover)
        cover = book.cover ? std::string_view(book.cover->bytes) : options.site_cover;
    const std::string_view cover_type = picture_type(cover);
    if (cover_type.empty()) cover = {};
    const std::string cover_file = cover_type == "image/png" ? "cover.png" : "cover.jpg";

    const std::vector<Section> sections = sections_of(book);
    std::size_t depth = 0;
    std::vector<Node> tree = contents_tree(sections, depth);
    if (tree.empty()) {
        tree.push_back({title, "title.xhtml", {}});
        depth = 1;
    }

    if (const std::string& missing = zip_library().error; !missing.empty()) {
        error = missing;
        return false;
    }
    std::vector<std::unique_ptr<std::string>> documents;
    std::vector<std::unique_ptr<SectionSource>> sources;
    std::size_t done = 0;
    SectionFiles section_files;
    int code = 0;
    // ZIP_TRUNCATE: whatever is at `path` is replaced, by libzip's rename, once the new file is
    // whole.
    std::unique_ptr<zip_t, ZipDiscarder> archive(
        zip().open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t reason;
        zip().error_init_with_code(&reason, code);
        error = zip().error_strerror(&reason);
        zip().error_fini(&reason);
        return false;
    }
    const auto modified = static_cast<time_t>(options.modified);
    EpubWriter writer(archive.get(), modified, documents);
    static constexpr std::string_view mimetype = "application/epub+zip";
    static constexpr std::string_view container =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n";

    std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"book-id\">" +
        xml(options.identifier) + "</dc:identifier>\n<dc:title>" + xml(title) + "</dc:title>\n";
    if (!trim_line(options.author).empty())
        package += "<dc:creator>" + xml(options.author) + "</dc:creator>\n";
    package += "<dc:language>zh</dc:language>\n<meta property=\"dcterms:modified\">" +
               utc_time(options.modified) + "</meta>\n";
    // For readers that know only the older package's way of naming the cover.
    if (!cover.empty()) package += "<meta name=\"cover\" content=\"cover-image\"/>\n";
    package +=
        "</metadata>\n<manifest>\n"
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>\n"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
        "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "<item id=\"title-page\" href=\"title.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    std::string spine = "<spine toc=\"ncx\">\n";
    if (!cover.empty()) {
        package += "<item id=\"cover-image\" href=\"" + cover_file + "\" media-type=\"" +
                   std::string(cover_type) +
                   "\" properties=\"cover-image\"/>\n"
                   "<item id=\"cover\" href=\"cover.xhtml\" "
                   "media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"cover\"/>\n";
    }
    spine += "<itemref idref=\"title-page\"/>\n";
    std::size_t files = 0;
    for (const Section& section : sections) {
        if (section.file.empty()) continue;
        ++files;
        const std::string id = section.file.substr(0, section.file.find('.'));
        package += "<item id=\"" + id + "\" href=\"" + section.file +
                   "\" media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"" + id + "\"/>\n";
    }
    package += "</manifest>\n" + spine + "</spine>\n</package>\n";

    std::string nav = std::string(xhtml_head()) +
                      "<title>目录</title>\n<link rel=\"stylesheet\" type=\"text/css\" "
                      "href=\"style.css\"/>\n</head>\n<body>\n"
                      "<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n";
    add_nav_list(nav, tree);
    nav += "</nav>\n";
    nav += xhtml_end;

    std::string ncx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" "
        "xml:lang=\"zh\">\n<head>\n<meta name=\"dtb:uid\" content=\"" +
        xml(options.identifier) + "\"/>\n<meta name=\"dtb:depth\" content=\"" +
        std::to_string(depth) +
        "\"/>\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
        "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n<docTitle><text>" +
        xml(title) + "</text></docTitle>\n<navMap>\n";
    std::size_t id = 0;
    std::size_t order = 0;
    std::string last_target;
    add_nav_points(ncx, tree, id, order, last_target);
    ncx += "</navMap>\n</ncx>\n";

    std::string title_page = xhtml_start(title, "title-page") + "<h1>" + xml(title) + "</h1>\n";
    if (!trim_line(options.author).empty()) title_page += "<p>" + xml(options.author) + "</p>\n";
    title_page += xhtml_end;

    // The mimetype entry comes first and is stored, with no extra field: readers find the
    // format by its bytes at a fixed offset.
    bool added = writer.add("mimetype", mimetype, false) &&
                 writer.add("META-INF/container.xml", container, true) &&
                 writer.add_document("OEBPS/content.opf", std::move(package)) &&
                 writer.add_document("OEBPS/nav.xhtml", std::move(nav)) &&
                 writer.add_document("OEBPS/toc.ncx", std::move(ncx)) &&
                 writer.add("OEBPS/style.css", stylesheet, true) &&
                 writer.add_document("OEBPS/title.xhtml", std::move(title_page));
    if (added && !cover.empty()) {
        std::string cover_page = xhtml_start(title, "cover") + "<div><img src=\"" + cover_file +
                                 "\" alt=\"" + xml(title) + "\"/></div>\n" + std::string(xhtml_end);
        // Pictures are compressed already.
        added = writer.add(("OEBPS/" + cover_file).c_str(), cover, false) &&
                writer.add_document("OEBPS/cover.xhtml", std::move(cover_page));
    }

    section_files.text = book.text;
    section_files.modified = modified;
    // Once the progress says stop, the next file refuses to open and libzip gives up.
    section_files.written = [&options, &done, &section_files, files] {
        ++done;
        if (section_files.going && options.progress)
            section_files.going = options.progress(done, files);
    };
    sources.reserve(files);
    for (const Section& section : sections) {
        if (!added) break;
        if (section.file.empty()) continue;
        sources.push_back(std::make_unique<SectionSource>(section, section_files));
        zip_source_t* source =
            zip().source_function(archive.get(), &SectionSource::call, sources.back().get());
        added = source != nullptr && writer.add(("OEBPS/" + section.file).c_str(), source, true);
    }
    if (!added || zip().close(archive.get()) != 0) {
        error = zip().error_strerror(zip().get_error(archive.get()));
        return false;
    }
    archive.release();
    return true;
}

}  // namespace lorevane::books
