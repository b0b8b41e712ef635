#pragma once

#include <QStackedWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"
#include "base/clock.h"

namespace kestro::app::navigation {

using ScreenFactory = std::function<std::unique_ptr<StatefulScreen>()>;

// The route stack of the application: named routes, each made by its factory when it is
// put on the stack; only the top one is shown.
class Navigator final : public QStackedWidget, public Navigation {
public:
    Navigator(base::Clock& clock, QWidget* parent = nullptr);
    ~Navigator() override;

    void setRoutes(std::map<std::string, ScreenFactory> routes) { _routes = std::move(routes); }

    void pushNamed(const std::string& route) override;
    void replaceAllNamed(const std::string& route) override;
    void pop() override;

    std::vector<std::string> routeNames() const;
    StatefulScreen* topScreen() const;

private:
    struct Entry {
        std::string route;
        std::unique_ptr<StatefulScreen> screen;
    };

    void removeTop();

    base::Clock& _clock;
    std::map<std::string, ScreenFactory> _routes;
    std::vector<Entry> _stack;
};

}  // namespace kestro::app::navigation
