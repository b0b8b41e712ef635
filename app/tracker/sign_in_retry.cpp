#include "app/tracker/sign_in_retry.h"

#include <algorithm>
#include <chrono>

#include "app/remote/http_client.h"
#include "app/remote/reply_decoding.h"

namespace kestro::app::tracker {

using namespace std::chrono_literals;

namespace {

constexpr base::Microseconds kFirstDelay = 5s;
constexpr base::Microseconds kLongestDelay = 5min;

}  // namespace

bool signInFailureMayPass(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const remote::TransportError&) {
        return true;
    } catch (const remote::FormatError&) {
        return true;
    } catch (const remote::StatusError& e) {
        return e.status() >= 500;
    } catch (...) {
        return false;
    }
}

base::Microseconds signInRetryDelay(int failedAttempts) {
    base::Microseconds delay = kFirstDelay;
    for (int i = 1; i < failedAttempts && delay < kLongestDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, kLongestDelay);
}

}  // namespace kestro::app::tracker
