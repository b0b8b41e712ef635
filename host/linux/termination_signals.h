#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace kestro::host {

// The system's request that the program end (SIGTERM from a shutdown or `kill`, SIGINT
// from Ctrl+C, SIGHUP from a closed terminal) reaches the event loop as `onRequest`, so
// that the program ends as when its window is closed and what it must keep is saved. A
// second such signal ends it at once, as the system's default does. One per process.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onRequest);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void received();

    std::function<void()> _onRequest;
    int _readEnd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace kestro::host
