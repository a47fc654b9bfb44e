/*
 * Tests version_check against a ScriptedServer that serves one GBK page of release entries.
 * RecordingWindowOperations records each message box and each opened address. The program's own
 * version is 1.07 in every call. A newer version on the page leads to one offer, and the answer
 * given to it decides whether the page's address is opened. An empty or unreachable page leads to
 * one network message.
 */
#include "catalogue/version_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_window_operations.h"
#include "support/scripted_server.h"
#include "text/gbk_text.h"

namespace lorevane::catalogue {
namespace {

using testing::MessageBoxRecord;

// The version page lies wherever its address says; the site's own address plays no part.
net::Session session;
// The reader's site is port 1 on the loopback address, so the cases pass only while version_check
// fetches the address it is handed rather than the site's.
const site::Reader reader(session, "http://127.0.0.1:1");

// Builds one release entry in the page's markup, with the version text placed right after the
// label inside the title div.
std::string entry(const std::string& version) {
    return "<div class=\"sdm_download_title\">版本号：" + version +
           "</div></div><div style=\"clear:both;\"></div>\n";
}

struct PageCase {
    const char* name;
    std::string page;  // UTF-8; served as GBK
    std::vector<MessageBoxRecord> messages;
};

const std::string network_message = "请检查网络连接是否正常";

// Builds the message a newer version produces; it is shown with OK and Cancel buttons.
MessageBoxRecord offer(const std::string& version) {
    return {"网站有新版本" + version + "可用是否前往更新？", ui::style_ok_cancel, "提示"};
}

TEST(VersionCheckTest, PagesAndTheirMessages) {
    // The expectations treat versions as numbers: 1.10 and 1.1 compare equal and print as 1.1,
    // "1.0.8" stops at its second dot, a non-numeric entry counts as 0, and only an empty body
    // yields the network message.
    const PageCase cases[] = {
        {"only the program's version", entry("1.07"), {}},
        {"a newer one after it", entry("1.07") + entry("1.08"), {offer("1.08")}},
        {"a newer one before it", entry("1.08") + entry("1.07"), {offer("1.08")}},
        {"the largest of three", entry("1.08") + entry("1.1") + entry("1.07"), {offer("1.1")}},
        {"1.10 is announced as 1.1", entry("1.10") + entry("1.07"), {offer("1.1")}},
        {"1.0.8 reads as 1.0", entry("1.0.8"), {}},
        {"not a number counts as 0", entry("新版") + entry("1.06"), {}},
        {"no entry at all", "<html><body>版本号：1.08</body></html>", {}},
        {"an empty page", "", {{network_message, ui::style_ok, "信息："}}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedServer server;
        server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {}, text::gbk(c.page)));
        testing::RecordingWindowOperations ops;
        // Cancel is queued for any offer, which is why no case expects an opened address.
        ops.answer_message_boxes({ui::answer_cancel});
        version_check(ops, reader, server.url("/releases"), 1.07);
        EXPECT_EQ(ops.message_boxes().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size() && i < ops.message_boxes().size(); ++i) {
            EXPECT_EQ(ops.message_boxes()[i].text, c.messages[i].text);
            EXPECT_EQ(ops.message_boxes()[i].style, c.messages[i].style);
            EXPECT_EQ(ops.message_boxes()[i].title, c.messages[i].title);
        }
        EXPECT_TRUE(ops.opened_addresses().empty());
        // Exactly one request per check, whatever the page held.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(VersionCheckTest, OkOpensTheVersionPageAndCancelOpensNothing) {
    for (const int answer : {ui::answer_ok, ui::answer_cancel}) {
        testing::ScriptedServer server;
        server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {}, text::gbk(entry("1.08"))));
        testing::RecordingWindowOperations ops;
        ops.answer_message_boxes({answer});
        version_check(ops, reader, server.url("/releases"), 1.07);
        ASSERT_EQ(ops.message_boxes().size(), 1u);
        // Only OK opens a page, and it is the very address the check fetched.
        const std::vector<std::string> opened = answer == ui::answer_ok
                                                    ? std::vector{server.url("/releases")}
                                                    : std::vector<std::string>{};
        EXPECT_EQ(ops.opened_addresses(), opened);
    }
}

TEST(VersionCheckTest, UnreachablePageTellsTheUserOnce) {
    testing::RecordingWindowOperations ops;
    // closed_port supplies a port with nothing listening, so the fetch fails without any reply.
    version_check(ops, reader,
                  "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/releases", 1.07);
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, network_message);
    EXPECT_EQ(ops.message_boxes()[0].style, ui::style_ok);
    EXPECT_EQ(ops.message_boxes()[0].title, "信息：");
    EXPECT_TRUE(ops.opened_addresses().empty());
}

}  // namespace
}  // namespace lorevane::catalogue
