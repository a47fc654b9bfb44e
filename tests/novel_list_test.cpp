/*
 * Drives NovelList through scripted steps (starting loads, clearing, appending novels under a
 * load's handle, choosing a row) and checks which novels remain and in what order. It also checks
 * which novel is current and which loads count as superseded. Each case starts a fresh list and
 * keeps every handle begin_load returns under a letter, so later steps can append through it. A
 * second test checks that at() gives an empty novel for indexes outside the list.
 */
#include "novels/novel_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The model of the main window's list: which load's novels land, and which novel is current.
namespace lorevane::novels {
namespace {

// The title and author are built from the id (id "3" gives title "title 3"), so a check can tell
// which novel is current from its title alone; the other texts are a fixed address or empty.
site::Novel novel(const std::string& id) {
    return {id, "http://127.0.0.1/post/", "title " + id, "author " + id, "", "", "", ""};
}

// Reduces the list to its ids in order, so a whole case is compared against one vector.
std::vector<std::string> ids(const NovelList& list) {
    std::vector<std::string> out;
    for (const site::Novel& listed : list.novels()) out.push_back(listed.id);
    return out;
}

// What happens to the list, in order: a load begins (named by a letter), the list is cleared, a
// novel arrives for one of the loads begun so far, or a row becomes current.
struct Step {
    // Only the fields a kind uses carry meaning: `load` for begin and append, `id` and `landed`
    // for append, `row` for current. The helpers below zero the rest.
    enum Kind { begin, clear, append, current } kind;
    char load;
    std::string id;
    int row;
    bool landed;  // for an arrival: whether the novel lands
};

Step begin(char load) {
    return {Step::begin, load, "", 0, false};
}
Step clear() {
    return {Step::clear, 0, "", 0, false};
}
// `landed` is what append is expected to return for this novel: false when a later begin_load has
// superseded the load it names.
Step arrives(char load, const std::string& id, bool landed) {
    return {Step::append, load, id, 0, landed};
}
Step current(int row) {
    return {Step::current, 0, "", row, false};
}

TEST(NovelListTest, OnlyTheLatestLoadLands) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<std::string> ids;  // the list afterwards
        int current;
    };
    // Each case's last field is the expected current_index, with -1 for none; the expected current
    // novel follows from it and from the expected ids.
    const Case cases[] = {
        {"a load's novels land in order",
         {begin('A'), arrives('A', "1", true), arrives('A', "2", true)},
         {"1", "2"},
         -1},
        {"a superseded load never lands; the later one does",
         {begin('A'), begin('B'), arrives('A', "1", false), arrives('B', "2", true)},
         {"2"},
         -1},
        {"a load superseded part-way keeps what landed before",
         {begin('A'), arrives('A', "1", true), begin('B'), arrives('A', "2", false)},
         {"1"},
         -1},
        {"a later load that does not clear appends after the novels there",
         {begin('A'), arrives('A', "1", true), begin('B'), arrives('B', "2", true)},
         {"1", "2"},
         -1},
        {"a load that clears starts an empty list",
         {begin('A'), arrives('A', "1", true), begin('B'), clear(), arrives('A', "2", false),
          arrives('B', "3", true)},
         {"3"},
         -1},
        {"the current novel follows the row",
         {begin('A'), arrives('A', "1", true), arrives('A', "2", true), current(1)},
         {"1", "2"},
         1},
        {"an arrival leaves the current novel as it is",
         {begin('A'), arrives('A', "1", true), current(0), arrives('A', "2", true)},
         {"1", "2"},
         0},
        {"beginning a load leaves the current novel as it is",
         {begin('A'), arrives('A', "1", true), current(0), begin('B')},
         {"1"},
         0},
        {"clearing leaves none current",
         {begin('A'), arrives('A', "1", true), current(0), clear()},
         {},
         -1},
        {"a row past the end leaves none current",
         {begin('A'), arrives('A', "1", true), current(0), current(1)},
         {"1"},
         -1},
        {"row -1 leaves none current",
         {begin('A'), arrives('A', "1", true), current(0), current(-1)},
         {"1"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NovelList list;
        // Pairs every handle begin_load returned with its letter, in the order begun, so the last
        // entry is the latest load.
        std::vector<std::pair<char, NovelList::Load>> loads;
        // Finds a letter's handle. A step naming a letter that no begin step gave fails the case
        // and appends under a default-made Load instead.
        const auto load_of = [&loads](char letter) {
            for (const auto& [named, load] : loads) {
                if (named == letter) return load;
            }
            ADD_FAILURE() << "no load " << letter;
            return NovelList::Load{};
        };
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::begin:
                    loads.emplace_back(step.load, list.begin_load());
                    break;
                case Step::clear:
                    list.clear();
                    break;
                case Step::append:
                    // Each append's result is checked as it happens, not only through the final
                    // list, so a refused arrival (such as "2" under superseded load A) is seen to
                    // be refused.
                    EXPECT_EQ(list.append(load_of(step.load), novel(step.id)), step.landed)
                        << step.id;
                    break;
                case Step::current:
                    list.set_current(step.row);
                    break;
            }
        }
        EXPECT_EQ(ids(list), c.ids);
        EXPECT_EQ(list.size(), static_cast<int>(c.ids.size()));
        EXPECT_EQ(list.current_index(), c.current);
        // With none current, current() must be an empty novel. Otherwise its id and title match
        // the row: current 1 over {"1", "2"} gives id "2" and title "title 2".
        const site::Novel current = list.current();
        EXPECT_EQ(current.id, c.current < 0 ? "" : c.ids[static_cast<std::size_t>(c.current)]);
        EXPECT_EQ(current.title,
                  c.current < 0 ? "" : "title " + c.ids[static_cast<std::size_t>(c.current)]);
        // Every load but the last one begun must be superseded. A clear after the latest begin
        // leaves that load live, as the clearing case shows with B.
        for (const auto& [letter, load] : loads) {
            EXPECT_EQ(list.superseded(load), load != loads.back().second) << letter;
        }
    }
}

// Indexes -1, 1 and 2 around a one-novel list all read as empty novels, while index 0 still gives
// the novel appended.
TEST(NovelListTest, NovelsOutOfRangeHaveEmptyTexts) {
    NovelList list;
    list.append(list.begin_load(), novel("7"));
    for (const int index : {-1, 1, 2}) {
        SCOPED_TRACE(index);
        const site::Novel none = list.at(index);
        EXPECT_EQ(none.id, "");
        EXPECT_EQ(none.title, "");
        EXPECT_EQ(none.link_prefix, "");
    }
    EXPECT_EQ(list.at(0).id, "7");
}

}  // namespace
}  // namespace lorevane::novels
