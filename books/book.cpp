/*
 * Turns a book file into a Book: its decoded text, a table of contents, and character counts,
 * backed by an on-disk cache keyed by the file's SHA-256. open_book stats the file and takes the
 * SHA-256 from the options, from the one remembered for the file's identity, or by hashing. It
 * then reuses the cached book, remaking its contents when the rules or the modification time
 * differ. Otherwise it reads, decodes and joins every source file, and builds and stores the
 * contents. count_characters has to follow each assignment of contents, because it fills their
 * character fields. preview_book does the same work on a sample that ends at the first chapter.
 */
#include "books/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "books/book_cache.h"
#include "download/sha256_hasher.h"
#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

// hash_file reads the file in blocks of 1 MiB.
constexpr std::size_t hash_block_bytes = 1 << 20;

// Seconds and nanoseconds are joined, so two changes within one second still give different
// stamps.
std::int64_t modified_nanoseconds(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

// The SHA-256 of the file's bytes; empty, with the reason, when it cannot be read.
std::string hash_file(const std::string& path, std::string& error) {
    // Reads until read returns 0 and retries on EINTR. On an error the file is closed and the
    // reason is given. An empty digest from finish counts as a failure too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return {};
    }
    download::Sha256Hasher hasher;
    std::string block(hash_block_bytes, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return {};
        }
        if (got == 0) break;
        hasher.add(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    std::string digest = hasher.finish();
    if (digest.empty()) error = "its SHA-256 cannot be computed";
    return digest;
}

// What the contents were made with: the rules and the limits. Contents made otherwise are made
// again from the cached text.
std::string rules_stamp(const ContentsLimits& limits) {
    // Every rule's name and pattern, then the limits, are hashed together. For example, limits of
    // 50000 and 3000 add "50000/3000/untitled", so changing any rule or limit changes the stamp.
    std::string all;
    for (const HeadingRule& rule : heading_rules()) {
        all += rule.name;
        all += '\n';
        all += rule.pattern;
        all += '\n';
    }
    all += std::to_string(limits.longest_chapter) + "/" + std::to_string(limits.untitled_piece);
    // The entries' fields: contents cached with fewer are made again.
    all += "/untitled";
    return std::to_string(std::hash<std::string>{}(all));
}

// Device, inode, size, mtime and ctime are the key under which a SHA-256 is remembered. Any change
// to one of them, such as a chmod, which moves ctime, makes the file be hashed again.
SourceIdentity identity_of(const struct stat& status) {
    return {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        status.st_size, modified_nanoseconds(status),
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

// The entries' offsets and lengths in characters, and the text's, in one pass over the text.
void count_characters(Book& book) {
    // Each entry's start and end, plus the text's end, become bounds. The UTF-8 characters in each
    // gap between sorted bounds are summed, so characters[i] is the number of characters before
    // bounds[i]. Example: in "ab" + a 3-byte character + "c" (6 bytes), an entry at byte 2 of
    // length 3 gives bounds {2,5,6} and counts {2,3,4}: character offset 2, length 1, and 4 for
    // the whole book. Entries must lie within the text, or substr throws.
    const std::string_view text = book.text;
    std::vector<std::size_t> bounds;
    bounds.reserve(2 * book.contents.size() + 1);
    for (const ContentsEntry& entry : book.contents) {
        bounds.push_back(entry.offset);
        bounds.push_back(entry.offset + entry.length);
    }
    bounds.push_back(text.size());
    std::ranges::sort(bounds);
    // Duplicates are removed, and every looked-up offset is itself a bound, so lower_bound lands
    // exactly on its count.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<std::size_t> characters(bounds.size());
    std::size_t counted = 0;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        counted += text::utf8_length(
            text.substr(i == 0 ? 0 : bounds[i - 1], bounds[i] - (i == 0 ? 0 : bounds[i - 1])));
        characters[i] = counted;
    }
    const auto at = [&](std::size_t offset) {
        return characters[static_cast<std::size_t>(std::ranges::lower_bound(bounds, offset) -
                                                   bounds.begin())];
    };
    for (ContentsEntry& entry : book.contents) {
        entry.character_offset = at(entry.offset);
        entry.character_length = at(entry.offset + entry.length) - entry.character_offset;
    }
    book.characters = characters.back();
}

// A book of more than one part gets one part-level entry per source file, titled by the file name
// without folder or extension ("a/one.txt" gives "one"). The part's own entries follow, shifted
// from part-relative to book-relative offsets. Character fields stay zero until count_characters
// runs.
std::vector<ContentsEntry> contents_of(const Book& book, const HeadingMatcher& matcher,
                                       const ContentsLimits& limits) {
    std::vector<ContentsEntry> all;
    const std::string_view text = book.text;
    for (const BookPart& part : book.parts) {
        if (book.parts.size() > 1) {
            const std::string title = std::filesystem::path(part.name).stem().string();
            all.push_back(
                {Level::part, title, std::nullopt, part.offset, part.length, 0, 0, false});
        }
        for (ContentsEntry& entry :
             table_of_contents(text.substr(part.offset, part.length), matcher, limits)) {
            entry.offset += part.offset;
            all.push_back(std::move(entry));
        }
    }
    return all;
}

// Only the problem and its reason are set; the book is left default.
OpenedBook failed(SourceProblem problem, std::string why) {
    OpenedBook opened;
    opened.problem = problem;
    opened.why = std::move(why);
    return opened;
}

}  // namespace

std::size_t Book::replaced() const {
    std::size_t all = 0;
    for (const BookPart& part : parts) all += part.replaced;
    return all;
}

// The pointers point into contents and are invalid once contents is reassigned or grows.
std::vector<const ContentsEntry*> Book::chapters() const {
    std::vector<const ContentsEntry*> found;
    for (const ContentsEntry& entry : contents) {
        if (entry.level == Level::chapter) found.push_back(&entry);
    }
    return found;
}

OpenedBook open_book(const std::string& path, const BookOptions& options) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return failed(SourceProblem::unreadable, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return failed(SourceProblem::unreadable, "it is not a regular file");
    // The table's rules are compiled only when contents are made: a book from the cache needs
    // none.
    std::optional<HeadingMatcher> table;
    // The default HeadingMatcher is built on first use only; matcher prefers the caller's
    // headings.
    const auto rules = [&table]() -> const HeadingMatcher& {
        if (!table) table.emplace();
        return *table;
    };
    const auto matcher = [&]() -> const HeadingMatcher& {
        return options.headings != nullptr ? *options.headings : rules();
    };
    const bool custom = options.headings != nullptr && options.headings->custom();
    CacheStamp stamp{status.st_size, modified_nanoseconds(status), rules_stamp(options.contents)};
    const bool caching = !options.cache_folder.empty();

    std::string sha256 = options.sha256;
    std::string error;
    std::optional<CachedBook> cached;
    // The text is read from the cache only when it is wanted or the contents are made again.
    const bool text_wanted = !options.contents_only || custom;
    const SourceIdentity identity = identity_of(status);
    if (caching) {
        // The SHA-256 given in the options wins; then the one remembered for this identity;
        // otherwise the file is hashed and the result is remembered.
        if (sha256.empty()) sha256 = remembered_sha256(options.cache_folder, identity);
        if (sha256.empty()) {
            sha256 = hash_file(path, error);
            if (sha256.empty()) return failed(SourceProblem::unreadable, error);
            remember_sha256(options.cache_folder, identity, sha256);
        }
        cached = load_cached(options.cache_folder, sha256, text_wanted);
        // A file changed since its SHA-256 was recorded is hashed again.
        if (cached && (cached->stamp.source_size != stamp.source_size ||
                       cached->stamp.source_modified != stamp.source_modified)) {
            const std::string now = hash_file(path, error);
            if (now.empty()) return failed(SourceProblem::unreadable, error);
            remember_sha256(options.cache_folder, identity, now);
            // When the bytes are the same, the old cache is kept and its contents are remade
            // below, because its stamp differs.
            if (now != sha256) {
                sha256 = now;
                cached = load_cached(options.cache_folder, sha256, text_wanted);
            }
        }
        // Contents made otherwise are made again, from the text.
        if (cached && !text_wanted &&
            (cached->stamp.rules != stamp.rules ||
             cached->stamp.source_modified != stamp.source_modified))
            cached = load_cached(options.cache_folder, sha256, true);
    }

    // With detection on, a cache decoded with an encoding chosen by the user is not reused, so
    // detection runs again. With an encoding given, the cache is reused only if it was decoded
    // with that encoding. For example, a cache chosen as GBK with UTF-8 asked for means the file
    // is read again.
    const bool choice_kept = !options.detect_encoding || !cached || !cached->book.chosen_encoding;
    if (cached && choice_kept &&
        (!options.encoding || cached->book.chosen_encoding == options.encoding)) {
        Book& book = cached->book;
        // Custom contents are rebuilt from the cached text on every open and never stored.
        if (custom) {
            book.contents = contents_of(book, matcher(), options.contents);
            count_characters(book);
        } else if (cached->stamp.rules != stamp.rules ||
                   cached->stamp.source_modified != stamp.source_modified) {
            book.contents = contents_of(book, matcher(), options.contents);
            count_characters(book);
            // The book stays good when its cache cannot be rewritten.
            store_cached(options.cache_folder, book, stamp, options.cache_bytes, error);
        }
        OpenedBook opened;
        opened.book = std::move(book);
        return opened;
    }

    Source source = read_source(path, options.limits);
    if (source.problem != SourceProblem::none) return failed(source.problem, source.why);
    Book book;
    book.sha256 = sha256;
    book.chosen_encoding = options.encoding;
    // Without detection and with no encoding given, the encoding chosen for the cached book is
    // kept.
    if (!book.chosen_encoding && cached && !options.detect_encoding)
        book.chosen_encoding = cached->book.chosen_encoding;
    // Each file's bytes are dropped once decoded. Parts are joined with a '\n' when the text so
    // far lacks one, so part.offset is the size after that newline.
    for (SourceFile& file : source.texts) {
        DecodedText decoded = decode_text(file.bytes, book.chosen_encoding);
        file.bytes = std::string();
        if (!book.text.empty() && !book.text.ends_with('\n')) book.text += '\n';
        BookPart part{file.name,        book.text.size(), decoded.text.size(),
                      decoded.encoding, decoded.evidence, decoded.replaced};
        // The limit is checked by subtracting, so it cannot overflow. Example: a 64 MiB limit with
        // 60 MiB already read leaves 4 MiB, so a 5 MiB part fails, and the message says 64 MiB.
        if (decoded.text.size() >
            options.limits.text_bytes - std::min(options.limits.text_bytes, book.text.size())) {
            return failed(SourceProblem::too_large,
                          "the text decoded is larger than " +
                              std::to_string(options.limits.text_bytes >> 20) + " MiB");
        }
        // The first part is moved rather than copied.
        if (book.text.empty())
            book.text = std::move(decoded.text);
        else
            book.text += decoded.text;
        book.parts.push_back(std::move(part));
    }
    book.cover = std::move(source.cover);
    // Contents of the user's pattern are not kept: the next open without it uses the rules.
    if (caching) {
        // The cache always holds contents made by the default rules; custom contents are then
        // built for the returned book below.
        book.contents = contents_of(book, rules(), options.contents);
        count_characters(book);
        // The file's book is kept under this name, given or hashed: the file is found by it
        // again while it is untouched.
        if (store_cached(options.cache_folder, book, stamp, options.cache_bytes, error))
            remember_sha256(options.cache_folder, identity, sha256);
    }
    if (!caching || custom) {
        book.contents = contents_of(book, matcher(), options.contents);
        count_characters(book);
    }
    OpenedBook opened;
    opened.book = std::move(book);
    return opened;
}

// Only checks that a cache file exists under the SHA-256 given or remembered for this identity. It
// never hashes the file and does not check the stamp. It returns false with no cache folder, when
// stat fails, or when no SHA-256 is known.
bool cached_book_exists(const std::string& path, const BookOptions& options) {
    if (options.cache_folder.empty()) return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    std::string sha256 = options.sha256;
    if (sha256.empty()) sha256 = remembered_sha256(options.cache_folder, identity_of(status));
    if (sha256.empty()) return false;
    std::error_code error;
    return std::filesystem::exists(cache_path(options.cache_folder, sha256), error);
}

// The result is built from at most sample_bytes at the start of the source. It is nullopt on a
// source problem or when the decoded text holds only whitespace.
std::optional<Book> preview_book(const std::string& path, const BookOptions& options,
                                 std::size_t sample_bytes) {
    SourceStart start = read_source_start(path, sample_bytes);
    if (start.problem != SourceProblem::none) return std::nullopt;
    std::string_view bytes = start.text.bytes;
    std::optional<Encoding> encoding = options.encoding;
    std::optional<EncodingEvidence> evidence;
    if (!start.whole && !encoding) {
        // Decided on whole lines, so that a character cut at the sample's end does not make
        // UTF-8 look invalid. A byte 0x0A ends a line in every encoding but UTF-16, whose
        // decision rests on its marks and zero bytes, which a cut anywhere keeps; its last
        // character, cut, goes with its line below.
        const std::size_t line_end = bytes.rfind('\n');
        if (line_end != std::string_view::npos) bytes = bytes.substr(0, line_end + 1);
        // Guessing happens only for a cut sample with no encoding given; for a whole file,
        // decode_text decides. The guessed evidence replaces what decode_text reports.
        const EncodingGuess guess = guess_encoding(bytes);
        encoding = guess.encoding;
        evidence = guess.evidence;
    }
    DecodedText decoded = decode_text(bytes, encoding);
    start.text.bytes = std::string();
    if (evidence) decoded.evidence = *evidence;
    if (!start.whole) {
        // The last line may be cut short.
        const std::size_t line_end = decoded.text.rfind('\n');
        if (line_end != std::string::npos) decoded.text.resize(line_end + 1);
    }
    if (decoded.text.find_first_not_of(" \t\n") == std::string::npos) return std::nullopt;

    Book book;
    book.sha256 = options.sha256;
    book.chosen_encoding = options.encoding;
    book.parts.push_back({std::move(start.text.name), 0, decoded.text.size(), decoded.encoding,
                          decoded.evidence, decoded.replaced});
    book.text = std::move(decoded.text);
    // The default matcher lives in table for the whole function, because matcher may refer to it.
    std::optional<HeadingMatcher> table;
    const HeadingMatcher& matcher =
        options.headings != nullptr ? *options.headings : table.emplace();
    book.contents = contents_of(book, matcher, options.contents);
    // Only the first chapter, from the text's start as a reader shows it.
    if (const std::vector<const ContentsEntry*> chapters = book.chapters(); !chapters.empty()) {
        const std::size_t end = chapters.front()->offset + chapters.front()->length;
        book.text.resize(end);
        book.parts.front().length = end;
        std::erase_if(book.contents, [end](const ContentsEntry& e) { return e.offset >= end; });
        for (ContentsEntry& entry : book.contents)
            entry.length = std::min(entry.length, end - entry.offset);
    }
    // Characters are counted after the cut, so they match the shortened text.
    count_characters(book);
    return book;
}

}  // namespace lorevane::books
