#pragma once

#include <exception>

#include "base/clock.h"

namespace kestro::app::tracker {

// A sign-in failure that may pass by itself: no connection, a connection lost or gone
// quiet, a reply that is not JSON (a proxy's page, a server restarting), a 5xx status.
// A token that Jira rejects or an account that the tracker server refuses stays so.
bool signInFailureMayPass(const std::exception_ptr& failure);

// How long to wait after this many failed attempts in a row: 5 s, doubling, at most
// 5 minutes, so that a laptop whose network comes up late signs in soon after, and a
// server that is down for an hour is not asked every few seconds.
base::Microseconds signInRetryDelay(int failedAttempts);

}  // namespace kestro::app::tracker
