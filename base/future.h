#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "base/lifetime.h"

namespace kestro::base {

template <typename T>
class Future;
template <typename T>
class Promise;

namespace detail {

struct StateBase {
    std::exception_ptr error;
    bool settled = false;
    bool cancelled = false;  // the producing coroutine was dropped with its owner
    bool observed = false;   // somebody awaits (or awaited) the result
    bool detached = false;   // the consumer let go without waiting
    std::coroutine_handle<> continuation;
    LifetimeToken continuationLifetime;
};

template <typename T>
struct State : StateBase {
    std::optional<T> value;
};

template <>
struct State<void> : StateBase {};

// Resumes the waiting coroutine; a coroutine whose owner has ended is dropped instead,
// so nothing runs on behalf of a disposed object.
inline void settle(const std::shared_ptr<StateBase>& state) {
    state->settled = true;
    if (state->continuation) {
        const auto next = std::exchange(state->continuation, {});
        if (state->continuationLifetime.alive()) {
            next.resume();
        } else {
            next.destroy();
        }
    } else if (state->error && state->detached) {
        reportUnhandledError(state->error);
    }
}

// A producing coroutine that was destroyed before it finished takes its waiter with it.
inline void cancel(const std::shared_ptr<StateBase>& state) {
    state->cancelled = true;
    if (state->continuation) {
        std::exchange(state->continuation, {}).destroy();
    }
}

template <typename T>
struct PromiseBase {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    LifetimeToken lifetime;
    bool finished = false;

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    ~PromiseBase() {
        if (!finished) {
            cancel(state);
        }
    }

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename P>
        void await_suspend(std::coroutine_handle<P> handle) noexcept {
            std::shared_ptr<StateBase> done = handle.promise().state;
            handle.promise().finished = true;
            handle.destroy();
            settle(done);
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

template <typename T>
struct CoroutinePromise : PromiseBase<T> {
    Future<T> get_return_object();
    template <typename U>
    void return_value(U&& value) {
        this->state->value.emplace(std::forward<U>(value));
    }
};

template <>
struct CoroutinePromise<void> : PromiseBase<void> {
    Future<void> get_return_object();
    void return_void() noexcept {}
};

template <typename T>
struct Awaiter {
    std::shared_ptr<State<T>> state;

    bool await_ready() const noexcept { return false; }

    template <typename P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        state->observed = true;
        const LifetimeToken lifetime = handle.promise().lifetime;
        if (state->cancelled || (state->settled && !lifetime.alive())) {
            handle.destroy();
            return true;
        }
        if (state->settled) {
            return false;
        }
        state->continuation = handle;
        state->continuationLifetime = lifetime;
        return true;
    }

    T await_resume() {
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*state->value);
        }
    }
};

struct LifetimeBinder {
    LifetimeToken token;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> handle) noexcept {
        handle.promise().lifetime = token;
        return false;
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

// The result of an asynchronous operation: a value or an error, delivered to a coroutine
// that awaits it. Coroutines returning a Future start at once. A Future dropped (or
// detached) without being awaited is "started without anybody waiting": if it fails, the
// console shows the error as unhandled.
template <typename T>
class [[nodiscard]] Future {
public:
    using promise_type = detail::CoroutinePromise<T>;

    Future(Future&& other) noexcept : _state(std::move(other._state)) {}
    Future& operator=(Future&& other) noexcept {
        if (this != &other) {
            release();
            _state = std::move(other._state);
        }
        return *this;
    }
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;
    ~Future() { release(); }

    template <typename U = T>
    requires(!std::is_void_v<U>) static Future ready(U value);
    static Future ready() requires std::is_void_v<T>;
    static Future failed(std::exception_ptr error);

    bool isSettled() const { return _state && _state->settled; }
    bool hasError() const { return isSettled() && _state->error != nullptr; }

    // For code outside any coroutine (tests, bridges) once the future has settled:
    // the value, or the error rethrown.
    T get() {
        if (!isSettled()) {
            throw std::logic_error("Future::get on an unsettled future");
        }
        _state->observed = true;
        return detail::Awaiter<T>{_state}.await_resume();
    }

    // Lets the operation run on with nobody waiting for it.
    void detach() && { release(); }

    detail::Awaiter<T> operator co_await() && { return {std::exchange(_state, nullptr)}; }
    detail::Awaiter<T> operator co_await() & { return {_state}; }

private:
    friend struct detail::CoroutinePromise<T>;
    friend class Promise<T>;

    explicit Future(std::shared_ptr<detail::State<T>> state) : _state(std::move(state)) {}

    void release() {
        if (!_state) {
            return;
        }
        if (!_state->observed && !_state->cancelled) {
            _state->detached = true;
            if (_state->settled && _state->error) {
                reportUnhandledError(_state->error);
            }
        }
        _state.reset();
    }

    std::shared_ptr<detail::State<T>> _state;
};

// The producing side for results that come from outside a coroutine (a Qt signal, a
// reply, a test). Copies share one result; when the last copy goes away unsettled, the
// waiter gets an error instead of waiting forever.
template <typename T>
class Promise {
public:
    Promise() : _core(std::make_shared<Core>()) {}

    Future<T> future() const { return Future<T>(_core->state); }
    bool isSettled() const { return _core->state->settled; }

    template <typename U = T>
    requires(!std::is_void_v<U>) void resolve(U value) const {
        if (claim()) {
            _core->state->value.emplace(std::move(value));
            detail::settle(_core->state);
        }
    }
    void resolve() const requires std::is_void_v<T> {
        if (claim()) {
            detail::settle(_core->state);
        }
    }
    void reject(std::exception_ptr error) const {
        if (claim()) {
            _core->state->error = std::move(error);
            detail::settle(_core->state);
        }
    }

private:
    struct Core {
        std::shared_ptr<detail::State<T>> state = std::make_shared<detail::State<T>>();
        ~Core() {
            if (!state->settled && !state->cancelled) {
                state->error = std::make_exception_ptr(
                    Error("The operation was abandoned before it completed"));
                detail::settle(state);
            }
        }
    };

    bool claim() const { return !_core->state->settled && !_core->state->cancelled; }

    std::shared_ptr<Core> _core;
};

template <typename T>
template <typename U>
requires(!std::is_void_v<U>) Future<T> Future<T>::ready(U value) {
    Promise<T> promise;
    promise.resolve(std::move(value));
    return promise.future();
}

template <typename T>
Future<T> Future<T>::ready() requires std::is_void_v<T> {
    Promise<void> promise;
    promise.resolve();
    return promise.future();
}

template <typename T>
Future<T> Future<T>::failed(std::exception_ptr error) {
    Promise<T> promise;
    promise.reject(std::move(error));
    return promise.future();
}

template <typename T>
Future<T> detail::CoroutinePromise<T>::get_return_object() {
    return Future<T>(this->state);
}

inline Future<void> detail::CoroutinePromise<void>::get_return_object() {
    return Future<void>(this->state);
}

// `co_await bindTo(owner)` as the first statement of a coroutine that works on an
// object: once the object's lifetime has ended, the coroutine is dropped at its next
// wait instead of being resumed.
inline detail::LifetimeBinder bindTo(const Lifetime& lifetime) {
    return {lifetime.token()};
}

}  // namespace kestro::base
