#pragma once

#include "net/session.h"

namespace lorevane::app {

// Gives `session` a log that prints each request's line through the "lorevane.net" logging
// category, when that category's debug output is on (QT_LOGGING_RULES="lorevane.*=true");
// otherwise the session logs nothing.
void log_requests_when_enabled(net::Session& session);

}  // namespace lorevane::app
