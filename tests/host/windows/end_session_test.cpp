// The end of the session as the system brings it: Wine's own (wineboot --end-session) asks
// every window of the desktop whether the session may end, tells it that it ends, and
// then ends its process (unless it has ended by itself, as the host's loop may by then).
// end_session_child, a host window with the test engine, must have released its engine by
// the time that message returned. Alone in the suite, since it ends
// every program that has a window on the one Wine server; this test has none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include "tests/support/event_loop.h"

namespace {

QStringList LinesOf(const QByteArray& output) {
    return QString::fromUtf8(output)
        .remove(QLatin1Char('\r'))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(EndOfSession, TheHostReleasesItsEngineBeforeTheSystemEndsTheProcess) {
    QProcess child;
    QByteArray output;
    QObject::connect(&child, &QProcess::readyReadStandardOutput,
                     [&] { output += child.readAllStandardOutput(); });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("end_session_child")));
    ASSERT_TRUE(
        kestro::test::spinUntil([&] { return LinesOf(output).contains(QStringLiteral("ready")); }));

    QProcess endSession;
    endSession.start(QStringLiteral("wineboot"), {QStringLiteral("--end-session")});
    ASSERT_TRUE(endSession.waitForFinished(30000));
    ASSERT_TRUE(kestro::test::spinUntil([&] { return child.state() == QProcess::NotRunning; }))
        << "the session ended and the program still runs";

    QStringList lines = LinesOf(output);
    lines = lines.mid(lines.indexOf(QStringLiteral("ready")) + 1);
    const auto at = [&](const char* line) { return lines.indexOf(QString::fromUtf8(line)); };
    const std::string seen = lines.join(QLatin1Char('\n')).toStdString();
    // Asked first, and it lets the session end with everything still in place; then told
    // it ends, and the engine is gone before that message returned.
    const auto asked = at("returned 1 for 0x0011");
    const auto told = at("message 0x0016");
    const auto viewReleased = at("view controller destroyed");
    const auto engineReleased = at("engine destroyed");
    const auto returned = at("returned 0 for 0x0016");
    ASSERT_GE(asked, 0) << seen;
    EXPECT_LT(at("message 0x0011"), asked) << seen;
    EXPECT_GT(told, asked) << seen;
    EXPECT_GT(viewReleased, told) << seen;
    EXPECT_GT(engineReleased, viewReleased) << seen;
    EXPECT_GT(returned, engineReleased) << seen;
}

}  // namespace
