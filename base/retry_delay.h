#pragma once

#include "base/clock.h"
#include "kestro/kestro_base_export.h"

namespace kestro::base {

// How long to wait before asking a server again after this many failed attempts in a
// row: 5 s, doubling, at most 5 minutes, so that a laptop whose network comes up late is
// served soon after, and a server that is down for an hour is not asked every few seconds.
KESTRO_BASE_API Microseconds retryDelay(int failedAttempts);

}  // namespace kestro::base
