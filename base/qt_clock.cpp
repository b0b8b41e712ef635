/*
 * Implements Clock on Qt's event loop. Posted tasks become queued calls on a private context
 * object. Timers are QTimers parented to that object and kept in a map by id. Each timeout goes
 * through fire, which looks the id up, so a cancelled timer does nothing. A single-shot timer
 * leaves the map before its callback runs.
 */
#include "base/qt_clock.h"

#include <QDateTime>
#include <QTimer>
#include <chrono>

namespace kestro::base {

QtClock::QtClock() = default;

QtClock::~QtClock() = default;

Instant QtClock::nowUtc() const {
    return std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now());
}

LocalZone QtClock::localZone(Instant at) const {
    // Qt takes whole milliseconds here and reports the offset in whole seconds.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(),
        Qt::LocalTime);
    return {std::chrono::seconds(local.offsetFromUtc()),
            local.timeZoneAbbreviation().toStdString()};
}

void QtClock::post(std::function<void()> task) {
    // Because the call is queued, the task runs in a later pass of the context's loop and never
    // inside post.
    QMetaObject::invokeMethod(&_context, std::move(task), Qt::QueuedConnection);
}

std::uint64_t QtClock::scheduleTimer(Microseconds interval, TimerMode mode,
                                     std::function<void()> onTick) {
    const std::uint64_t id = _nextId++;
    auto* timer = new QTimer(&_context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(mode == TimerMode::Once);
    // The cast truncates, so an interval of 1500 µs becomes 1 ms, and anything under 1 ms becomes
    // 0.
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    QObject::connect(timer, &QTimer::timeout, &_context, [this, id] { fire(id); });
    _timers.emplace(id, Entry{timer, std::make_shared<std::function<void()>>(std::move(onTick))});
    timer->start();
    return id;
}

void QtClock::cancelTimer(std::uint64_t id) {
    const auto it = _timers.find(id);
    if (it == _timers.end()) {
        return;
    }
    it->second.timer->stop();
    it->second.timer->deleteLater();  // it may be the timer whose tick is running now
    _timers.erase(it);
}

void QtClock::fire(std::uint64_t id) {
    const auto it = _timers.find(id);
    if (it == _timers.end()) {
        return;
    }
    // The tick may cancel its own timer or start others, so keep the callback alive.
    const auto onTick = it->second.onTick;
    if (it->second.timer->isSingleShot()) {
        it->second.timer->deleteLater();
        // The entry is erased before the callback runs, so a cancel of this id from inside the
        // tick finds nothing.
        _timers.erase(it);
    }
    (*onTick)();
}

}  // namespace kestro::base
