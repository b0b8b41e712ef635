#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace kestro::app::settings {

// The operating system's protected store for the current user's secrets, one entry per
// key. read() completes with no value when the entry does not exist; both operations
// fail when the store cannot be reached.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual base::Future<std::optional<std::string>> read(const std::string& key) = 0;
    virtual base::Future<void> write(const std::string& key, const std::string& value) = 0;
};

}  // namespace kestro::app::settings
