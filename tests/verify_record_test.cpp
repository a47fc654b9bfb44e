/*
 * Runs verify_record over one recorded download in each of several situations and checks both the
 * returned RecordVerification and what the history holds afterwards. Each case makes a fresh
 * temporary data folder with its own history database and writes the file, or leaves it out. It
 * records the download through download_ended, hands the folder to another user and calls
 * verify_record as that user. In one case the folder is made read-only first. Lines the history
 * reports through its callback are collected and must stay empty in every case.
 */
#include "download/verify_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "demo/stored_zip.h"
#include "history/history.h"
#include "history/record_status.h"
#include "support/as_nobody.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// Verifying one recorded download, the same for the library window and lorevane-cli verify.
namespace lorevane::download {
namespace {

using history::State;

// An archive built by demo::stored_zip from one entry with a non-ASCII name and 5000 bytes of
// content. The whole, damaged and partial cases are all cut or altered from it.
const std::string archive = demo::stored_zip("书.txt", std::string(5000, 'x'), 2024, 6, 27);

std::string damaged_archive() {
    std::string bytes = archive;
    // Flipping one bit of the middle byte keeps the length unchanged, so only the content tells
    // this copy from the whole archive.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    return bytes;
}

// A whole file and a missing one are told and left as they are; a damaged one is moved aside and
// recorded damaged where it went; one that cannot be moved stays, and so does its record; a
// record that is not a complete download's is not verified. A whole archive of encrypted entries
// is said to be one, and its record keeps the note, or gets it when written without it.
TEST(VerifyRecordTest, OneRuleForWholeMissingDamagedAndUnmovableFiles) {
    const std::string encrypted =
        testing::read_file(std::string(LOREVANE_TEST_ARCHIVES) + "/zipcrypto.zip");
    // An empty read means the fixture archive could not be read, and the encrypted cases would
    // then test nothing.
    ASSERT_FALSE(encrypted.empty());
    const std::string note(history::encrypted_note);
    const struct {
        const char* name;
        std::optional<std::string> content;  // none: no file
        State state;
        bool folder_read_only;
        std::optional<Finding> finding;  // none: not verified
        bool moved;
        std::string note_before = {};
        std::string note_after = {};
    } cases[] = {
        {"whole", archive, State::complete, false, Finding::whole, false},
        {"missing", std::nullopt, State::complete, false, Finding::missing, false},
        {"damaged", damaged_archive(), State::complete, false, Finding::damaged, true},
        {"damaged, in a folder that takes no new name", damaged_archive(), State::complete, true,
         Finding::damaged, false},
        {"partial", archive.substr(0, 100), State::partial, false, std::nullopt, false},
        {"encrypted", encrypted, State::complete, false, Finding::whole, false, note, note},
        {"encrypted, recorded without the note", encrypted, State::complete, false, Finding::whole,
         false, "", note},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder data;
        // Record paths are kept in GBK, while the disk is reached through their UTF-8 form, which
        // is why every file system call below converts with to_utf8.
        const std::string folder = data.file(text::gbk("书"));
        std::filesystem::create_directories(text::to_utf8(folder));
        std::ostringstream diagnostics;
        const std::unique_ptr<history::History> history =
            history::History::open(data.file("history.sqlite3"),
                                   [&](const std::string& line) { diagnostics << line << '\n'; });
        history::Record record;
        record.site = "http://127.0.0.1:8790";
        record.id = "230001";
        record.title = text::gbk("都市风云");
        record.path = folder + text::gbk("/都市风云.zip");
        record.state = c.state;
        record.note = c.note_before;
        if (c.content) {
            testing::write_file(text::to_utf8(record.path), *c.content);
            record.bytes = static_cast<std::int64_t>(c.content->size());
        } else {
            // With no file, bytes still holds the size of a whole archive, so the record looks
            // like an ordinary complete download whose file has gone.
            record.bytes = static_cast<std::int64_t>(archive.size());
        }
        history->download_ended(record);
        ::chmod(data.path().c_str(), 0755);
        // The data folder is made enterable by others first, so the user given the inner folder
        // can reach it.
        ASSERT_TRUE(testing::give_to_nobody(text::to_utf8(folder)));
        // Mode 0555 keeps the folder readable but lets no name be added or changed in it, so a
        // damaged file there cannot be moved aside.
        if (c.folder_read_only) ::chmod(text::to_utf8(folder).c_str(), 0555);

        std::optional<RecordVerification> result;
        {
            const testing::AsNobody as_nobody;
            // The call runs in AsNobody's scope, as the user the folder was given to, so the
            // folder's modes decide what verify_record may do.
            result = verify_record(*history, record, 1719460800);
        }
        ::chmod(text::to_utf8(folder).c_str(), 0755);

        // A result is expected exactly when the case names a finding, and the partial record
        // yields none.
        ASSERT_EQ(result.has_value(), c.finding.has_value());
        const std::optional<history::Record> recorded = history->record(record.site, record.id);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(diagnostics.str(), "");
        if (!result) {
            EXPECT_EQ(recorded->state, c.state);
            continue;
        }
        EXPECT_EQ(result->verification.finding, *c.finding);
        EXPECT_EQ(result->verification.encrypted, !c.note_after.empty());
        EXPECT_EQ(recorded->note, c.note_after);
        // Only a whole file comes back without a problem text; missing and damaged files both
        // carry one.
        EXPECT_EQ(result->verification.problem.empty(), *c.finding == Finding::whole);
        EXPECT_EQ(!result->moved_to.empty(), c.moved);
        if (c.moved) {
            EXPECT_NE(result->moved_to, record.path);
            EXPECT_TRUE(testing::read_file(text::to_utf8(result->moved_to)) == *c.content);
            EXPECT_FALSE(std::filesystem::exists(text::to_utf8(record.path)));
            EXPECT_EQ(recorded->state, State::damaged);
            EXPECT_EQ(recorded->path, result->moved_to);
        } else {
            EXPECT_EQ(recorded->state, State::complete);
            EXPECT_EQ(recorded->path, record.path);
            if (c.content) {
                EXPECT_TRUE(testing::read_file(text::to_utf8(record.path)) == *c.content);
            }
        }
        // A move error is expected only in the read-only folder; whole and missing files, and a
        // damaged file that moved, leave it empty.
        EXPECT_EQ(result->move_error.empty(), !c.folder_read_only);
    }
}

}  // namespace
}  // namespace lorevane::download
