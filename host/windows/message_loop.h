#pragma once

namespace kestro::host {

// Dispatches the thread's messages, Qt's own among them (its timers, posted events and
// sockets arrive as messages to its hidden window), until the quit message arrives.
void RunMessageLoop();

}  // namespace kestro::host
