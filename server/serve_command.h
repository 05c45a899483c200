#pragma once
// `serve`: runs the exchange server on the Qt event loop until SIGTERM or
// SIGINT. The first line on `out` is "listening on ADDRESS:PORT" (with the
// port actually bound, so port 0 can be used to pick a free one); the log of
// connections and errors goes to `err`, one timestamped line per event.

#include <filesystem>
#include <iosfwd>

#include "server/exchange_server.h"

namespace velmar::server {

int runServe(const std::filesystem::path& dataDir, ServeOptions options, std::ostream& out, std::ostream& err);

}  // namespace velmar::server
