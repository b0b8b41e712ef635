/*
 * Keeps the route stack as entries it owns and mirrors them in the stacked widget. A push builds
 * the screen from its route's factory, shows it and mounts it, and a removal unmounts it and shows
 * the entry below. A removed screen is deleted later through the clock, and the destructor
 * unmounts whatever is left, top first.
 */
#include "app/navigation/navigator.h"

#include <stdexcept>

namespace kestro::app::navigation {

Navigator::Navigator(base::Clock& clock, QWidget* parent) : QStackedWidget(parent), _clock(clock) {}

Navigator::~Navigator() {
    while (!_stack.empty()) {
        _stack.back().screen->unmount();
        _stack.pop_back();
    }
}

void Navigator::pushNamed(const std::string& route) {
    const auto factory = _routes.find(route);
    if (factory == _routes.end()) {
        // An unknown name leaves the stack as it was.
        throw std::invalid_argument("No route named " + route);
    }
    auto screen = factory->second();
    StatefulScreen& shown = *screen;
    _stack.push_back(Entry{route, std::move(screen)});
    addWidget(&shown);
    setCurrentWidget(&shown);
    shown.mount();
}

void Navigator::replaceAllNamed(const std::string& route) {
    while (!_stack.empty()) {
        removeTop();
    }
    // Every old state is disposed before the new route's state is created.
    pushNamed(route);
}

void Navigator::pop() {
    // The bottom route is never popped, and a pop on an empty stack does nothing.
    if (_stack.size() > 1) {
        removeTop();
    }
}

void Navigator::removeTop() {
    Entry entry = std::move(_stack.back());
    _stack.pop_back();
    entry.screen->unmount();
    removeWidget(entry.screen.get());
    entry.screen->hide();
    if (!_stack.empty()) {
        setCurrentWidget(_stack.back().screen.get());
    }
    // The call may come from the screen's own timer or button: it is deleted once that
    // event has run to its end.
    _clock.post([doomed = std::shared_ptr<StatefulScreen>(std::move(entry.screen))] {});
}

std::vector<std::string> Navigator::routeNames() const {
    std::vector<std::string> names;
    for (const auto& entry : _stack) {
        names.push_back(entry.route);
    }
    return names;
}

StatefulScreen* Navigator::topScreen() const {
    return _stack.empty() ? nullptr : _stack.back().screen.get();
}

}  // namespace kestro::app::navigation
