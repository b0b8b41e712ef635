#include "host/linux/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace kestro::host {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but what is global, and may do nothing but write a
// byte: the loop reads it from the other end.
int writeEnd = -1;

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(writeEnd, &byte, 1);
    // The next one is the system's again: a program stuck on its way out still ends.
    std::signal(signal, SIG_DFL);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onRequest)
    : _onRequest(std::move(onRequest)) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    _readEnd = ends[0];
    writeEnd = ends[1];
    _notifier = std::make_unique<QSocketNotifier>(_readEnd, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { received(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const int signal : kSignals) {
        std::signal(signal, SIG_DFL);
    }
    _notifier.reset();
    if (_readEnd >= 0) {
        ::close(_readEnd);
        ::close(writeEnd);
        writeEnd = -1;
    }
}

void TerminationSignals::received() {
    char byte = 0;
    if (::read(_readEnd, &byte, 1) == 1 && _onRequest) {
        _onRequest();
    }
}

}  // namespace kestro::host
