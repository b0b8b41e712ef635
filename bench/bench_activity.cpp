// What activity sensing costs: one window poll through the request channels, and one
// tick of the idle poll with the X11 checker (run it with a DISPLAY, e.g. under Xvfb).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "app/active_window/active_window.h"
#include "app/platform/linux/idle_checker_x11.h"
#include "app/system_idle/system_idle.h"
#include "channels/channel_names.h"
#include "tests/support/virtual_clock.h"

namespace {

// Every allocation of the process, so that a benchmark can say how many a step makes.
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using namespace kestro;
using namespace std::chrono_literals;

void WindowPollThroughTheChannel(benchmark::State& state) {
    test::VirtualClock clock;
    channels::ChannelRegistry channels(clock);
    channels.setHandler(std::string(channels::kActiveWindow),
                        [](const channels::MethodCall&, const channels::MethodResult& result) {
                            result.success({{"title", "Отчёт за квартал.docx - Word"},
                                            {"name", "Word"},
                                            {"exe", "C:\\Program Files\\Office\\WINWORD.EXE"}});
                        });
    app::active_window::ActiveWindow activeWindow(channels);
    for (auto _ : state) {
        auto info = activeWindow.getActiveWindowInfo();
        clock.runPending();
        benchmark::DoNotOptimize(info.get());
    }
}
BENCHMARK(WindowPollThroughTheChannel);

void IdleTickX11(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    test::VirtualClock clock;
    // The poll that a server without SYNC's IDLETIME needs; with it the checker is woken
    // by the server twice per idle period instead, which bench/idle_cost.sh counts.
    app::system_idle::SystemIdle idle(std::make_unique<app::platform::SystemIdleCheckerX11>(
        clock, app::platform::X11IdleWay::pollOnly));
    idle.initialize().detach();
    clock.runPending();
    clock.advance(1s);  // the first tick settles what is made once
    const long before = allocations;
    long ticks = 0;
    for (auto _ : state) {
        clock.advance(1s);
        ++ticks;
    }
    state.counters["allocations per tick"] =
        static_cast<double>(allocations - before) / static_cast<double>(ticks);
}
BENCHMARK(IdleTickX11);

}  // namespace
