/*
 * Starts foot with a shell loop that reads lines from a fifo in a temporary folder and sets the
 * window title to each one, so a test can change a real Wayland window's title on demand.
 * retitle() waits until the shell has the fifo open for reading before it writes. close() also
 * runs from the destructor and stops the process, killing it if it lingers.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "tests/support/event_loop.h"

namespace kestro::test {

// A native Wayland window of a real program, foot (a terminal), on WAYLAND_DISPLAY, whose
// title its shell changes to each line written to a fifo. `options` go before the command
// (--app-id=…).
class FootWindow {
public:
    explicit FootWindow(const QString& title, const QStringList& options = {},
                        const QString& program = QStringLiteral("foot")) {
        const QString fifo = _folder.filePath(QStringLiteral("titles"));
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
            ADD_FAILURE() << "no fifo at " << fifo.toStdString();
        }
        _fifo = fifo.toStdString();
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setStandardOutputFile(QProcess::nullDevice());
        // The fifo's path is passed as $0 of sh -c; each pass of the loop reopens it for one line
        // and prints the xterm title escape, which foot turns into the window title.
        _process.start(program, QStringList{QStringLiteral("--log-level=error"),
                                            QStringLiteral("--title"), title} +
                                    options +
                                    QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("while read -r t <\"$0\"; do printf "
                                                               "'\\033]2;%s\\007' \"$t\"; done"),
                                                fifo});
        // A failure is recorded but construction goes on, so later calls still run; retitle then
        // finds no reader.
        if (!_process.waitForStarted()) {
            ADD_FAILURE() << program.toStdString() << " did not start";
        }
    }
    ~FootWindow() { close(); }
    FootWindow(const FootWindow&) = delete;
    FootWindow& operator=(const FootWindow&) = delete;

    void retitle(const std::string& title) {
        // Not before the shell in the window reads the fifo.
        int fd = -1;
        // A non-blocking open for writing fails while no one has the fifo open for reading, so
        // this retries through the event loop instead of blocking it, and it gives up if the shell
        // never opens the fifo.
        spinUntil([&] { return (fd = ::open(_fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
        ASSERT_GE(fd, 0) << "nobody reads " << _fifo;
        const std::string line = title + "\n";
        // The whole line, newline included, has to go out for read -r to take it as one title.
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }

    void close() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            // Gives foot five seconds to exit after the terminate request before killing it.
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished();
            }
        }
    }

private:
    QTemporaryDir _folder;
    std::string _fifo;
    QProcess _process;
};

}  // namespace kestro::test
