/*
 * Checks that log_requests_when_enabled gives a session request logging only when the lorevane
 * logging categories are enabled as the session is set up. A process-wide message handler gathers
 * every Qt log message into a static vector. Each pass sets the filter rules, builds a session and
 * fetches from a closed port, so the request gets no reply.
 */
#include "app/request_log.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <string>
#include <vector>

#include "net/page_fetch.h"
#include "support/scripted_server.h"

namespace lorevane::app {
namespace {

struct Logged {
    std::string category;
    std::string text;
};

std::vector<Logged>& logged() {
    static std::vector<Logged> messages;
    return messages;
}

// context.category may be null, and it is then stored as an empty string.
void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
    logged().push_back({context.category ? context.category : "", text.toStdString()});
}

// The logging rule decides at the session's making whether its requests are printed; off, the
// program prints nothing of them.
TEST(RequestLogTest, TheCategoryRuleTurnsTheLogOn) {
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/releases";
    // The earlier handler is put back at the end, so later tests log as before.
    const QtMessageHandler before = qInstallMessageHandler(collect);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        logged().clear();
        QLoggingCategory::setFilterRules(on ? QStringLiteral("lorevane.*=true") : QString());
        net::Session session;
        log_requests_when_enabled(session);
        net::fetch_page_text(session, nowhere);
        ASSERT_EQ(logged().size(), on ? 1U : 0U);
        if (on) {
            EXPECT_EQ(logged()[0].category, "lorevane.net");
            // "0 bytes", since nothing came back from the closed port.
            EXPECT_TRUE(logged()[0].text.starts_with("GET " + nowhere + " - 0 bytes "))
                << logged()[0].text;
        }
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(before);
}

}  // namespace
}  // namespace lorevane::app
