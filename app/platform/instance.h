#pragma once

#include "app/instance/single_instance.h"

namespace kestro::app::platform {

// Where the current user's running tracker is reached in this session, and the lock that
// decides which start becomes it: in the runtime folder ($XDG_RUNTIME_DIR) on Linux; on
// Windows a pipe named after the user's SID and the session, with the lock in the user's
// temporary folder.
instance::InstanceAddress instanceAddressForCurrentUser();

}  // namespace kestro::app::platform
