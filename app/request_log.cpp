#include "app/request_log.h"

#include <QLoggingCategory>
#include <QString>

namespace lorevane::app {
namespace {

// Off unless a logging rule turns its debug output on.
Q_LOGGING_CATEGORY(network_log, "lorevane.net", QtInfoMsg)

}  // namespace

void log_requests_when_enabled(net::Session& session) {
    if (!network_log().isDebugEnabled()) return;
    session.set_log(
        [](const std::string& line) { qCDebug(network_log).noquote() << QString::fromUtf8(line); });
}

}  // namespace lorevane::app
