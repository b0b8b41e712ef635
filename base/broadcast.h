#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "kestro/kestro_base_export.h"

namespace kestro::base {

// Owns one listener's place on a broadcast: dropping or cancelling the handle stops the
// delivery of every event, also of those already on their way.
class KESTRO_BASE_API Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (_cancel) {
            std::exchange(_cancel, {})();
        }
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

// Events to any number of listeners, delivered later in the event loop (through the
// clock's "run later"), never inside add(). An event reaches the listeners that listened
// when it was added and still listen when it is delivered; one added while nobody listens
// is lost.
template <typename T>
class Broadcast {
public:
    explicit Broadcast(Clock& clock) : _clock(clock) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    void add(T event) {
        if (_core->listeners.empty()) {
            return;
        }
        std::vector<std::uint64_t> receivers;
        for (const auto& [id, listener] : _core->listeners) {
            receivers.push_back(id);
        }
        _clock.post([core = std::weak_ptr<Core>(_core), receivers = std::move(receivers),
                     event = std::move(event)] {
            for (const std::uint64_t id : receivers) {
                // Each listener may cancel itself or others, or end the broadcast.
                const auto alive = core.lock();
                if (!alive) {
                    return;
                }
                const auto it = alive->listeners.find(id);
                if (it != alive->listeners.end()) {
                    const auto listener = it->second;
                    (*listener)(event);
                }
            }
        });
    }

    [[nodiscard]] Subscription listen(std::function<void(const T&)> onEvent) {
        const std::uint64_t id = _core->nextId++;
        _core->listeners.emplace(
            id, std::make_shared<std::function<void(const T&)>>(std::move(onEvent)));
        return Subscription([core = std::weak_ptr<Core>(_core), id] {
            if (const auto alive = core.lock()) {
                alive->listeners.erase(id);
            }
        });
    }

    std::size_t listenerCount() const { return _core->listeners.size(); }

private:
    struct Core {
        std::map<std::uint64_t, std::shared_ptr<std::function<void(const T&)>>> listeners;
        std::uint64_t nextId = 1;
    };

    Clock& _clock;
    std::shared_ptr<Core> _core = std::make_shared<Core>();
};

}  // namespace kestro::base
