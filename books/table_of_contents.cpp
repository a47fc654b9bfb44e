#include "books/table_of_contents.h"

#include <algorithm>
#include <map>
#include <utility>

#include "text/utf8_text.h"

namespace lorevane::books {
namespace {

// A line longer than this (bytes, some 1,300 hanzi) is looked into for headings: a text without
// line breaks.
constexpr std::size_t line_to_look_into = 4000;
// A heading's body this short (characters that are not blanks) is a line of a contents list.
constexpr std::size_t tiny_body = 40;
// A contents list has at least this many lines.
constexpr std::size_t shortest_contents_list = 3;
// A running header is repeated above at least this many headings.
constexpr std::size_t running_header_repeats = 3;

struct Candidate {
    std::size_t begin = 0;  // where its line starts
    std::size_t end = 0;    // where the heading's text ends
    Heading heading;
};

bool blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (!trim_line(text.substr(at, end - at)).empty()) return false;
        at = end + 1;
    }
    return true;
}

// The characters of `text` that are not blanks, up to `cap`.
std::size_t filled_characters(std::string_view text, std::size_t cap) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size() && count <= cap;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        count += text::utf8_length(trim_line(text.substr(at, end - at)));
        at = end + 1;
    }
    return count;
}

std::vector<Candidate> find_candidates(std::string_view text, const HeadingMatcher& matcher) {
    std::vector<Candidate> found;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > line_to_look_into) {
            for (const auto& [begin, stop] : matcher.find_inside(line)) {
                if (auto heading = matcher.match(line.substr(begin, stop - begin)))
                    found.push_back({at + begin, at + stop, std::move(*heading)});
            }
        } else if (auto heading = matcher.match(line)) {
            found.push_back({at, end, std::move(*heading)});
        }
        at = end + 1;
    }
    return found;
}

bool directly_above(std::string_view text, const Candidate& upper, const Candidate& lower) {
    return blank(text.substr(upper.end, lower.begin - upper.end));
}

// A line repeated above every heading (the book's title, the volume's name over each of its
// chapters) is a running header: a volume keeps its first line, anything else none.
void drop_running_headers(std::string_view text, std::vector<Candidate>& candidates) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> seen;  // text: (lines, above)
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto& [lines, above] = seen[candidates[i].heading.text];
        ++lines;
        if (i + 1 < candidates.size() && directly_above(text, candidates[i], candidates[i + 1]))
            ++above;
    }
    std::map<std::string, bool> kept_first;
    std::erase_if(candidates, [&](const Candidate& candidate) {
        const auto [lines, above] = seen[candidate.heading.text];
        if (lines < running_header_repeats || above < lines) return false;
        if (candidate.heading.level != Level::volume) return true;
        return std::exchange(kept_first[candidate.heading.text], true);
    });
    // The open volume's heading again, before another volume, is the same volume.
    std::string volume;
    std::erase_if(candidates, [&](const Candidate& candidate) {
        if (candidate.heading.level != Level::volume) return false;
        return std::exchange(volume, candidate.heading.text) == candidate.heading.text;
    });
}

bool same_heading(const Heading& a, const Heading& b) {
    if (a.level != b.level) return false;
    if (a.number && b.number) return *a.number == *b.number;
    return a.text == b.text;
}

// A run of headings at the top with next to nothing under each, whose first heading comes again
// after it, is the file's own contents list.
void drop_contents_list(std::string_view text, std::vector<Candidate>& candidates) {
    std::size_t run = 0;
    while (run + 1 < candidates.size() &&
           filled_characters(
               text.substr(candidates[run].end, candidates[run + 1].begin - candidates[run].end),
               tiny_body) <= tiny_body)
        ++run;
    if (run < shortest_contents_list || run >= candidates.size()) return;
    const Heading& first = candidates.front().heading;
    const bool again =
        std::any_of(candidates.begin() + static_cast<std::ptrdiff_t>(run), candidates.end(),
                    [&](const Candidate& c) { return same_heading(c.heading, first); });
    if (again)
        candidates.erase(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(run));
}

// Two numbered headings of one level with next to nothing between them, whose numbers do not
// follow one another, compete for one place: the heading written twice in two forms (第1章 over
// 第一章), or a stray line that looks like a heading beside the real one. The numbers' sequence
// decides: the one that follows the last number kept at that level stays and the other is body
// text; of two that both follow (one number in two forms), the first. When neither follows, both
// stay.
void keep_the_sequence(std::string_view text, std::vector<Candidate>& candidates) {
    std::map<Level, long> last;  // the last number kept at each level
    std::vector<Candidate> kept;
    kept.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Heading& a = candidates[i].heading;
        if (i + 1 < candidates.size() && a.number) {
            const Heading& b = candidates[i + 1].heading;
            const bool close =
                filled_characters(
                    text.substr(candidates[i].end, candidates[i + 1].begin - candidates[i].end),
                    tiny_body) <= tiny_body;
            if (close && b.level == a.level && b.number && *b.number != *a.number + 1) {
                const auto found = last.find(a.level);
                const long next = (found != last.end() ? found->second : 0) + 1;
                const bool a_follows = *a.number == next;
                const bool b_follows = *b.number == next;
                if (a_follows || b_follows) {
                    const std::size_t stays = a_follows ? i : i + 1;
                    last[a.level] = *candidates[stays].heading.number;
                    kept.push_back(std::move(candidates[stays]));
                    ++i;
                    continue;
                }
            }
        }
        if (a.number) last[a.level] = *a.number;
        kept.push_back(std::move(candidates[i]));
    }
    candidates = std::move(kept);
}

// Each entry's length: to the next entry, a volume's to the next volume or part.
void measure(std::vector<ContentsEntry>& entries, std::size_t text_size) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t end = text_size;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[i].level != Level::volume || entries[j].level <= Level::volume) {
                end = entries[j].offset;
                break;
            }
        }
        entries[i].length = end - entries[i].offset;
    }
}

// Cuts [offset, offset + length) into pieces of about `characters`, each ending at a
// paragraph's end when one comes within the next `characters`, else at a character.
std::vector<std::pair<std::size_t, std::size_t>> cut(std::string_view text, std::size_t offset,
                                                     std::size_t length, std::size_t characters,
                                                     bool paragraph_before) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    const std::size_t end = offset + length;
    for (std::size_t at = offset; at < end;) {
        const std::string_view rest = text.substr(at, end - at);
        std::size_t stop = at + text::utf8_offset(rest, characters);
        if (stop < end) {
            if (paragraph_before) {
                // The last paragraph end before the limit, so that no piece is over it.
                const std::size_t line = text.rfind('\n', stop - 1);
                if (line != std::string_view::npos && line >= at) stop = line + 1;
            } else {
                const std::size_t line = text.find('\n', stop);
                const std::size_t limit =
                    stop + text::utf8_offset(text.substr(stop, end - stop), characters);
                if (line != std::string_view::npos && line < limit) stop = line + 1;
            }
        }
        pieces.emplace_back(at, std::min(stop, end) - at);
        at = std::min(stop, end);
    }
    return pieces;
}

}  // namespace

std::string shown_title(const ContentsEntry& entry) {
    if (entry.pieces == 0) return entry.title;
    return entry.title + " (" + std::to_string(entry.piece) + "/" + std::to_string(entry.pieces) +
           ")";
}

std::string first_words(std::string_view text) {
    constexpr std::size_t most = 20;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trim_line(text.substr(at, end - at));
        if (!line.empty()) {
            if (text::utf8_length(line) <= most) return std::string(line);
            return std::string(line.substr(0, text::utf8_offset(line, most))) + "…";
        }
        at = end + 1;
    }
    return {};
}

std::vector<ContentsEntry> table_of_contents(std::string_view text, const HeadingMatcher& matcher,
                                             const ContentsLimits& limits) {
    std::vector<ContentsEntry> entries;
    if (blank(text)) return entries;
    std::vector<Candidate> candidates = find_candidates(text, matcher);
    if (!matcher.custom()) {
        drop_running_headers(text, candidates);
        drop_contents_list(text, candidates);
        keep_the_sequence(text, candidates);
    }

    if (candidates.empty()) {
        for (const auto& [offset, length] :
             cut(text, 0, text.size(), limits.untitled_piece, false)) {
            const std::string_view piece = text.substr(offset, length);
            if (blank(piece) && !entries.empty()) {
                entries.back().length += length;
                continue;
            }
            entries.push_back(
                {Level::chapter, first_words(piece), std::nullopt, offset, length, 0, 0, true});
        }
        return entries;
    }

    if (!blank(text.substr(0, candidates.front().begin)))
        entries.push_back({Level::chapter, first_words(text.substr(0, candidates.front().begin)),
                           std::nullopt, 0, 0, 0, 0, true});
    std::string volume;  // the open volume's heading
    for (const Candidate& candidate : candidates) {
        const Heading& heading = candidate.heading;
        if (heading.level == Level::volume) {
            volume = heading.text;
        } else if (!heading.prefix.empty() && !matcher.custom()) {
            // "第一卷 第一章": the volume opens with its first chapter.
            const std::optional<Heading> outer = matcher.match(heading.prefix);
            if (outer && outer->level == Level::volume && outer->text != volume) {
                volume = outer->text;
                entries.push_back(
                    {Level::volume, outer->text, outer->number, candidate.begin, 0, 0, 0, false});
            }
        }
        entries.push_back(
            {heading.level, heading.text, heading.number, candidate.begin, 0, 0, 0, false});
    }
    measure(entries, text.size());

    // Long chapters in pieces.
    std::vector<ContentsEntry> shown;
    shown.reserve(entries.size());
    for (ContentsEntry& entry : entries) {
        if (entry.level != Level::chapter ||
            text::utf8_length(text.substr(entry.offset, entry.length)) <= limits.longest_chapter) {
            shown.push_back(std::move(entry));
            continue;
        }
        const auto pieces = cut(text, entry.offset, entry.length, limits.longest_chapter, true);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            ContentsEntry piece = entry;
            piece.offset = pieces[i].first;
            piece.length = pieces[i].second;
            piece.piece = static_cast<int>(i + 1);
            piece.pieces = static_cast<int>(pieces.size());
            shown.push_back(std::move(piece));
        }
    }
    return shown;
}

}  // namespace lorevane::books
