#pragma once

#include <memory>
#include <string>

#include "app/settings/credential_store.h"

namespace kestro::app::platform {

// The current user's protected credential store, its entries under `service`: the
// desktop's Secret Service on Linux, the Credential Manager on Windows.
std::unique_ptr<settings::CredentialStore> makeCredentialStore(const std::string& service);

}  // namespace kestro::app::platform
