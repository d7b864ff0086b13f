#pragma once

namespace kr {

// SIGTERM, SIGINT and SIGHUP (a session that ends, a kill, Ctrl+C in a terminal)
// close the application's main form as its close command does, inside the
// message loop, so that what closing writes is written. Installed once, after the
// main form exists.
void CloseMainFormOnTermination();

} // namespace kr
