#pragma once

#include <memory>

namespace kestro::base {

// A view of a Lifetime that anything outliving the owner (a timer callback, a reply,
// a suspended coroutine) checks before it touches the owner.
class LifetimeToken {
public:
    LifetimeToken() = default;  // not bound to any owner: always alive
    explicit LifetimeToken(std::weak_ptr<const bool> flag) : _flag(std::move(flag)), _bound(true) {}

    bool alive() const {
        if (!_bound) {
            return true;
        }
        const auto flag = _flag.lock();
        return flag && *flag;
    }

private:
    std::weak_ptr<const bool> _flag;
    bool _bound = false;
};

// Ends once, explicitly or when destroyed; its tokens see the end at once.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    void end() { *_alive = false; }
    bool alive() const { return *_alive; }
    LifetimeToken token() const { return LifetimeToken(std::weak_ptr<const bool>(_alive)); }

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kestro::base
