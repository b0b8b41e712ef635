#pragma once

#include "app/away/session_watcher.h"

namespace kestro::test {

// The system's word on sleep and locks, said by the test: what a platform watcher would
// publish when the system's signal came.
class FakeSessionWatcher final : public app::away::SessionWatcher {
public:
    using SessionWatcher::SessionWatcher;

    void start() override { ++starts; }
    void say(app::away::SessionEvent event) { publish(event); }

    int starts = 0;
};

}  // namespace kestro::test
