#pragma once

#include <exception>

namespace kestro::app::reporting {

// A sign-in failure that may pass by itself: no connection, a connection lost or gone
// quiet, a reply that is not JSON (a proxy's page, a server restarting), a 5xx status.
// A token that Jira rejects or an account that the tracker server refuses stays so.
bool signInFailureMayPass(const std::exception_ptr& failure);

}  // namespace kestro::app::reporting
