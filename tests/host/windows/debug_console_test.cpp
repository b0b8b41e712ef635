// The debug console of a program started from the desktop under a debugger: a program
// without a console opens one, and what it writes to standard output and standard error,
// through the C++ streams and the runtime's, shows in it.
#include <windows.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DebugConsole, OpensAConsoleThatShowsBothStandardStreams) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString shownFile = QDir::toNativeSeparators(work.filePath(QStringLiteral("shown.txt")));
    const QString child =
        QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath())
                                     .filePath(QStringLiteral("debug_console_child.exe")));
    std::wstring commandLine =
        L"\"" + child.toStdWString() + L"\" \"" + shownFile.toStdWString() + L"\"";

    // No console, and standard handles to the null device. (Wine's runtime cannot reopen a
    // stream that has no descriptor at all, as a program started from the desktop on
    // Windows has; Windows' runtime can.)
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
    CloseHandle(null);
    ASSERT_TRUE(started) << GetLastError();
    const DWORD waited = WaitForSingleObject(process.hProcess, 30'000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    ASSERT_EQ(exitCode, 0u) << "2: no argument, 3: no console to read";

    QFile shown(work.filePath(QStringLiteral("shown.txt")));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(shown.readAll());
    for (const char* line : {"standard output line", "standard error line", "runtime output line",
                             "runtime error line"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " missing from:\n"
                                                            << text.toStdString();
    }
}

}  // namespace
