#pragma once

#include <functional>
#include <optional>

#include "app/active_window/active_window_filter.h"
#include "app/active_window/active_window_info.h"

namespace kestro::app::active_window {

// True keeps an observation; the observer's `filters` hold these.
using WindowPredicate = std::function<bool(const std::optional<ActiveWindowInfo>&)>;

// Turns a filter record into a predicate.
class ActiveWindowFilterGenerator {
public:
    // With `hide` set the predicate keeps exactly the present descriptions whose field is
    // present and does not match; with `hide` cleared, exactly those whose field is
    // present and matches. Throws ActiveWindowError 1 for `rawResult` or a field outside
    // the declared ones, when the predicate is built.
    WindowPredicate generate(const ActiveWindowFilter& filter) const;

private:
    static WindowPredicate _contains(const ActiveWindowFilter& filter);
    static WindowPredicate _startsWith(const ActiveWindowFilter& filter);
};

}  // namespace kestro::app::active_window
