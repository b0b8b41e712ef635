// The host window with the test engine, run until the session ends as the program runs:
// it says "ready" once its window is open, and for each message of the session's end,
// before the message returns to the system (which may end the process right after), what
// the engine has seen since, one event a line, then "returned <result> for 0x<message>".
#include <windows.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "host/windows/host_window.h"
#include "host/windows/message_loop.h"
#include "tests/support/test_engine/test_engine.h"

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class ReportingHostWindow : public kestro::host::HostWindow {
public:
    ReportingHostWindow(const kestro::engine::EngineProject& project,
                        kestro::testing::TestEngineEmbedding& embedding)
        : HostWindow(project, embedding), embedding(embedding) {}

    void SayNewEvents() {
        const auto& events = embedding.log().events;
        for (; reported < events.size(); ++reported) {
            Say(events[reported]);
        }
    }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        const LRESULT result = HostWindow::HandleMessage(window, message, wparam, lparam);
        if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
            SayNewEvents();
            char text[48];
            std::snprintf(text, sizeof text, "returned %lld for 0x%04X",
                          static_cast<long long>(result), message);
            Say(text);
        }
        return result;
    }

private:
    kestro::testing::TestEngineEmbedding& embedding;
    std::size_t reported = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The test engine's plugin view is a widget.
    QApplication application(argc, argv);
    kestro::testing::TestEngineEmbedding embedding;
    ReportingHostWindow window(
        kestro::engine::EngineProject::fromDataFolder(QStringLiteral("data")), embedding);
    if (!window.OpenWindow(L"kestro_time_tracker", kestro::host::kWindowStart)) {
        return 1;
    }
    window.SetQuitWhenClosed(true);
    // What opening the window did is not the session's.
    window.SayNewEvents();
    Say("ready");
    kestro::host::RunMessageLoop();
    Say("loop ended");
    return 0;
}
