#pragma once

// The credential store of the platform the build is for: the Windows Credential Manager
// there, the desktop's Secret Service through QtKeychain elsewhere.
#ifdef _WIN32
#include "app/settings/windows_credential_store.h"
namespace kestro::app::settings {
using PlatformCredentialStore = WindowsCredentialStore;
}
#else
#include "app/settings/keychain_credential_store.h"
namespace kestro::app::settings {
using PlatformCredentialStore = KeychainCredentialStore;
}
#endif
