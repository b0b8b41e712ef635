#pragma once

#include <QString>
#include <string>

#include "app/settings/credential_store.h"

namespace kestro::app::platform {

// The desktop's Secret Service through QtKeychain. Never falls back to a plain file.
class KeychainCredentialStore final : public settings::CredentialStore {
public:
    explicit KeychainCredentialStore(const std::string& service);

    base::Future<std::optional<std::string>> read(const std::string& key) override;
    base::Future<void> write(const std::string& key, const std::string& value) override;

private:
    QString _service;
};

}  // namespace kestro::app::platform
