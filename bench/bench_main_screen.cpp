// What the main screen costs to bring up to date: after a minute tick, when only the
// minutes change, and when a search brings ten new rows. Offscreen, in virtual time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <iostream>

#include "app/my_app.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace {

using namespace kestro;
using namespace std::chrono_literals;

std::string tenIssues(int first) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = first; i < first + 10; ++i) {
        issues.push_back({{"key", "KT-" + std::to_string(i)},
                          {"fields", {{"summary", "Задача номер " + std::to_string(i)}}}});
    }
    return nlohmann::json{{"issues", issues}}.dump();
}

struct RunningScreen : test::TrackerHarness {
    RunningScreen() {
        app.resize(900, 800);
        app.show();
        clock.advance(3s);
        screen = dynamic_cast<app::screens::MainScreen*>(app.navigator().topScreen());
        http.queue({"GET", std::string(app::remote::kUnresolvedIssuesPath)},
                   test::FakeReply::json(tenIssues(1)));
        screen->tracker().refreshIssues();
        clock.runPending();
        screen->tracker().changeJiraTask(screen->tracker().fields().issueRows.at(0).key);
        clock.runPending();
        QApplication::processEvents();
    }

    qsizetype widgets() const { return screen->findChildren<QWidget*>().size(); }

    app::MyApp app{services(), [](const QString&) { return QString(); }};
    app::screens::MainScreen* screen = nullptr;
};

// The tick itself (reminders, minutes) and the rebuild it asks for.
void MinuteTickRebuild(benchmark::State& state) {
    RunningScreen running;
    const qsizetype before = running.widgets();
    const int rowsBefore = running.screen->rowsMade();
    for (auto _ : state) {
        running.clock.advance(1min);  // only the minutes change
    }
    state.counters["widgets made"] =
        static_cast<double>(running.widgets() - before + running.screen->rowsMade() - rowsBefore);
}
BENCHMARK(MinuteTickRebuild);

// The same with the repaint of what changed, as the window is on the screen.
void MinuteTickRebuildAndPaint(benchmark::State& state) {
    RunningScreen running;
    for (auto _ : state) {
        running.clock.advance(1min);
        QApplication::processEvents();
    }
}
BENCHMARK(MinuteTickRebuildAndPaint);

void RebuildWithTenNewRows(benchmark::State& state) {
    RunningScreen running;
    int first = 11;
    for (auto _ : state) {
        running.http.queue({"GET", std::string(app::remote::kUnresolvedIssuesPath)},
                           test::FakeReply::json(tenIssues(first)));
        first += 10;
        running.screen->tracker().refreshIssues();
        running.clock.runPending();
        QApplication::processEvents();
    }
}
BENCHMARK(RebuildWithTenNewRows);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Every search prints its reply and the offscreen platform its limits; only the
    // benchmark's own table is shown.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::ostream results(std::cout.rdbuf());
    const test::ConsoleCapture quiet;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
