#pragma once

#include <string>

namespace kestro::app::navigation {

// The route operations a screen's state may ask for.
class Navigation {
public:
    virtual ~Navigation() = default;

    // Opens the route on top of the current one.
    virtual void pushNamed(const std::string& route) = 0;
    // Disposes every route on the stack, then makes the named route the only one.
    virtual void replaceAllNamed(const std::string& route) = 0;
    // Closes the top route and shows the one below it.
    virtual void pop() = 0;
};

}  // namespace kestro::app::navigation
