#pragma once

#include <string>

#include "app/settings/credential_store.h"

namespace kestro::app::platform {

// The Windows Credential Manager: one generic credential of the current user per key,
// named "<service>/<key>", its secret the value's UTF-8 bytes. Never falls back to a file.
class WindowsCredentialStore final : public settings::CredentialStore {
public:
    explicit WindowsCredentialStore(std::string service);

    base::Future<std::optional<std::string>> read(const std::string& key) override;
    base::Future<void> write(const std::string& key, const std::string& value) override;

private:
    std::wstring targetName(const std::string& key) const;

    std::string _service;
};

}  // namespace kestro::app::platform
