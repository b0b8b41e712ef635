/*
 * Keeps keyring entries in a map and settles every read and write in a task posted on the given
 * clock, never inside the call, so callers see an answer on a later turn of the loop. The counters
 * record each call when it is made, while reachability is checked only when the posted task runs.
 * With holdWrites set, a write's task is parked until releaseHeldWrites posts it.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/credential_store.h"
#include "base/clock.h"

namespace kestro::test {

// An in-memory credential store that answers later in the loop, like the real one. It
// can be made unreachable, or told to hold writes until the test releases them.
class FakeCredentialStore final : public app::settings::CredentialStore {
public:
    explicit FakeCredentialStore(base::Clock& clock) : _clock(clock) {}

    std::map<std::string, std::string> entries;
    bool reachable = true;
    bool holdWrites = false;
    int reads = 0;
    int writes = 0;

    base::Future<std::optional<std::string>> read(const std::string& key) override {
        ++reads;
        base::Promise<std::optional<std::string>> promise;
        // reachable is read when the task runs, so changing it after read() but before the loop
        // turns still decides the result; a missing key resolves to an empty optional, not an
        // error.
        _clock.post([this, key, promise] {
            if (!reachable) {
                promise.reject(std::make_exception_ptr(base::Error("no keyring here")));
            } else if (const auto it = entries.find(key); it != entries.end()) {
                promise.resolve(std::optional<std::string>(it->second));
            } else {
                promise.resolve(std::optional<std::string>());
            }
        });
        return promise.future();
    }

    base::Future<void> write(const std::string& key, const std::string& value) override {
        ++writes;
        base::Promise<void> promise;
        auto complete = [this, key, value, promise] {
            if (!reachable) {
                promise.reject(std::make_exception_ptr(base::Error("no keyring here")));
            } else {
                entries[key] = value;
                promise.resolve();
            }
        };
        // A held write neither stores its value nor settles until it is released, so reads in the
        // meantime still see the old entry.
        if (holdWrites) {
            _held.push_back(std::move(complete));
        } else {
            _clock.post(std::move(complete));
        }
        return promise.future();
    }

    void releaseHeldWrites() {
        // Empties the held list and posts each write in the order it was made, so they settle in
        // that order on later turns.
        for (auto& complete : std::exchange(_held, {})) {
            _clock.post(std::move(complete));
        }
    }

private:
    base::Clock& _clock;
    std::vector<std::function<void()>> _held;
};

}  // namespace kestro::test
