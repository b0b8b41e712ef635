#pragma once

#include <QWidget>
#include <memory>

#include "app/navigation/screen_state.h"

namespace kestro::app::navigation {

// A screen on the route stack: a view whose content is rebuilt from its state object.
// The navigator mounts it when its route is put on the stack and unmounts it when the
// route leaves.
class StatefulScreen : public QWidget {
public:
    using QWidget::QWidget;

    void mount() {
        _state = createState();
        _state->setBuildHandler([this] { build(); });
        _state->initState();
        build();
    }
    void unmount() {
        if (_state && _state->mounted()) {
            _state->dispose();
        }
    }

    ScreenState* state() const { return _state.get(); }

protected:
    virtual std::unique_ptr<ScreenState> createState() = 0;
    // Brings the view up to date with the state.
    virtual void build() = 0;

private:
    std::unique_ptr<ScreenState> _state;
};

}  // namespace kestro::app::navigation
