// The Windows halves of activity sensing on Wine's desktop: the active-window provider
// follows the window in the foreground, and the idle checker follows input that goes
// through the system's input queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <map>

#include "app/platform/idle.h"
#include "app/reporting/reporting_rules.h"
#include "app/system_idle/system_idle.h"
#include "plugins/active_window/foreground_window_windows.h"
#include "plugins/active_window/program_names.h"
#include "tests/support/active_window_provider.h"
#include "tests/support/event_loop.h"

namespace kestro {
namespace {

using DesktopWindowsTest = test::ActiveWindowProviderTest;

// Compared as Windows compares paths: without regard to case or separators.
std::string Folded(const QString& path) {
    return QDir::toNativeSeparators(path).toLower().toStdString();
}

TEST_F(DesktopWindowsTest, ProviderReportsTheForegroundWindowAndFollowsASwitch) {
    QWidget own;
    own.setWindowTitle(QStringLiteral("Отчёт за квартал — Редактор"));
    own.resize(300, 200);
    own.show();
    SetForegroundWindow(reinterpret_cast<HWND>(own.winId()));
    const auto mine = windowWhen(
        [](const auto& info) { return info.title.find("квартал") != std::string::npos; });
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->title, "Отчёт за квартал — Редактор");
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(mine->bundleId.has_value());
    EXPECT_EQ(Folded(QString::fromStdString(*mine->bundleId)), Folded(self));
    // Without a version block the application is named by its file.
    EXPECT_EQ(mine->appName, std::optional<std::string>("desktop_windows_test"));

    // Another program, which names itself in its version block.
    const QString second = QFileInfo(self).dir().filePath(QStringLiteral("second_window.exe"));
    QProcess process;
    process.start(second, {QStringLiteral("Second-window")});
    ASSERT_TRUE(process.waitForStarted(5000));
    const auto other = windowWhen([](const auto& info) { return info.title == "Second-window"; });
    process.kill();
    process.waitForFinished(3000);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->title, "Second-window");
    EXPECT_EQ(other->appName, std::optional<std::string>("Второе окно"));
    ASSERT_TRUE(other->bundleId.has_value());
    EXPECT_EQ(Folded(QString::fromStdString(*other->bundleId)), Folded(second));
}

template <typename Text>
Text Repeated(const Text& part, int times) {
    Text result;
    for (int i = 0; i < times; ++i) {
        result += part;
    }
    return result;
}

// A top-level window of this process whose title is set unit by unit, as any program may
// set it. It can lengthen its title each time its length is asked, after answering: a title
// that changes between the reader's two calls.
class TitledWindow {
public:
    explicit TitledWindow(const std::wstring& title) {
        static const ATOM windowClass = [] {
            WNDCLASSW record{};
            record.lpfnWndProc = &TitledWindow::procedure;
            record.hInstance = GetModuleHandleW(nullptr);
            record.lpszClassName = L"KESTRO_TITLED_WINDOW";
            return RegisterClassW(&record);
        }();
        _window = CreateWindowExW(0, MAKEINTATOM(windowClass), L"", WS_OVERLAPPEDWINDOW, 80, 80,
                                  300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowTextW(_window, title.c_str());
        ShowWindow(_window, SW_SHOWNORMAL);
        SetForegroundWindow(_window);
    }
    ~TitledWindow() { DestroyWindow(_window); }
    TitledWindow(const TitledWindow&) = delete;
    TitledWindow& operator=(const TitledWindow&) = delete;

    bool inForeground() const { return GetForegroundWindow() == _window; }

    void setTitle(const std::wstring& title) { SetWindowTextW(_window, title.c_str()); }

    void growWhenMeasured(std::wstring addition, int times) {
        _addition = std::move(addition);
        _growths = times;
    }

    // The title as the window holds it now, asked without a length.
    std::wstring title() const {
        std::wstring text(1 << 16, L'\0');
        text.resize(static_cast<std::size_t>(DefWindowProcW(
            _window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        return text;
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<TitledWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_GETTEXTLENGTH && self != nullptr && self->_growths > 0) {
            const LRESULT length = DefWindowProcW(window, message, wparam, lparam);
            --self->_growths;
            const std::wstring longer = self->title() + self->_addition;
            SetWindowTextW(window, longer.c_str());
            return length;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    HWND _window = nullptr;
    std::wstring _addition;
    int _growths = 0;
};

bool Reported(const app::active_window::ActiveWindowInfo& info) {
    for (const auto& keeps : app::reporting::reportingFilters()) {
        if (!keeps(info)) {
            return false;
        }
    }
    return true;
}

// The whole title reaches the reporting rules, however long, and as valid UTF-8: the old
// buffer of 1,024 units cut a "vinor_" at its end off and let the window be reported.
TEST_F(DesktopWindowsTest, ProviderReadsTheWholeTitleAsValidUtf8) {
    const std::wstring emoji = L"\U0001F600";  // two units
    struct Case {
        const char* name;
        std::wstring title;
        std::string expected;
        bool reported;
    };
    const Case cases[] = {
        {"1,023 units", std::wstring(1017, L'a') + L"vinor_", std::string(1017, 'a') + "vinor_",
         false},
        {"1,024 units", std::wstring(1018, L'a') + L"vinor_", std::string(1018, 'a') + "vinor_",
         false},
        {"5,000 units", std::wstring(4994, L'a') + L"vinor_", std::string(4994, 'a') + "vinor_",
         false},
        {"Cyrillic past the old limit", Repeated<std::wstring>(L"Отчёт ", 200) + L"vinor_",
         Repeated<std::string>("Отчёт ", 200) + "vinor_", false},
        {"an emoji across the old limit", std::wstring(1022, L'a') + emoji + L"vinor_",
         std::string(1022, 'a') + "\xF0\x9F\x98\x80vinor_", false},
        {"lone surrogates",
         L"a\xD800"
         L"b\xDC00"
         L"c\xDC00\xD800"
         L"d\xD83D",
         "a\uFFFDb\uFFFDc\uFFFD\uFFFDd\uFFFD", true},
        {"long and allowed", std::wstring(3000, L'x') + emoji,
         std::string(3000, 'x') + "\xF0\x9F\x98\x80", true},
    };
    TitledWindow window(L"");
    ASSERT_TRUE(test::spinUntil([&] { return window.inForeground(); }, 5000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.setTitle(c.title);
        const auto seen = windowWhen([](const auto&) { return true; });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->title, c.expected);
        EXPECT_EQ(Reported(*seen), c.reported);
    }
}

TEST_F(DesktopWindowsTest, ReaderReadsATitleThatGrowsBetweenItsLengthAndItsCopy) {
    auto reader = plugins::makeForegroundWindowReader(plugins::programDescription);
    const auto title = [&]() -> std::string {
        auto read = reader->read();
        const auto* window = std::get_if<plugins::ForegroundWindow>(&read);
        return window != nullptr && window->title ? *window->title : std::string("(none)");
    };
    {
        SCOPED_TRACE("grows once");
        TitledWindow window(L"short");
        ASSERT_TRUE(test::spinUntil([&] { return window.inForeground(); }, 5000));
        window.growWhenMeasured(std::wstring(3000, L'b') + L"vinor_", 1);
        EXPECT_EQ(title(), "short" + std::string(3000, 'b') + "vinor_");
    }
    {
        // Cut at last, and cut in the middle of an emoji: the half left is dropped.
        SCOPED_TRACE("never stops growing");
        TitledWindow window(L"start");
        ASSERT_TRUE(test::spinUntil([&] { return window.inForeground(); }, 5000));
        window.growWhenMeasured(L"\U0001F600", 1000);
        const std::string read = title();
        const QString whole = QString::fromStdWString(window.title());
        EXPECT_TRUE(whole.toStdString().starts_with(read)) << read;
        EXPECT_TRUE(read.starts_with("start\xF0\x9F\x98\x80")) << read;
        EXPECT_EQ(read.find("\uFFFD"), std::string::npos) << read;
    }
}

// The version resource is read once for each process, however often its window is read; a
// process started anew from the same file is asked of the file again.
TEST_F(DesktopWindowsTest, ReaderAsksTheFileOncePerProcess) {
    std::map<std::wstring, int> reads;
    auto reader = plugins::makeForegroundWindowReader([&](const std::wstring& path) {
        ++reads[QString::fromStdWString(path).toLower().toStdWString()];
        return plugins::programDescription(path);
    });
    const QString second = QFileInfo(QCoreApplication::applicationFilePath())
                               .dir()
                               .filePath(QStringLiteral("second_window.exe"));
    const std::wstring secondKey = QDir::toNativeSeparators(second).toLower().toStdWString();
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        const QString title = QStringLiteral("Second-window-%1").arg(run);
        QProcess process;
        process.start(second, {title});
        ASSERT_TRUE(process.waitForStarted(5000));
        int seen = 0;
        std::optional<std::string> name;
        test::spinUntil(
            [&] {
                auto read = reader->read();
                const auto* window = std::get_if<plugins::ForegroundWindow>(&read);
                if (window != nullptr && window->title == title.toStdString()) {
                    name = window->name;
                    ++seen;
                }
                return seen >= 3;
            },
            8000);
        process.kill();
        process.waitForFinished(3000);
        ASSERT_GE(seen, 3);
        EXPECT_EQ(name, std::optional<std::string>("Второе окно"));
        EXPECT_EQ(reads[secondKey], run);
    }
}

// The cache's rules, with the file system a counter: an id that a new process reuses never
// gets the name of the one before, and the names asked longest ago go first.
TEST(ProgramNamesTest, AsksOncePerProgramAndForgetsTheLeastRecent) {
    struct Step {
        plugins::ProgramKey key;
        std::optional<std::string> name;
        int reads;  // of the file system, in all, after this step
    };
    const plugins::ProgramKey editor{7, 100, L"C:\\editor.exe"};
    const plugins::ProgramKey browser{7, 200, L"C:\\browser.exe"};
    const plugins::ProgramKey editorAgain{7, 300, L"C:\\editor.exe"};
    const plugins::ProgramKey gone{9, 100, L"\\\\share\\gone.exe"};
    const plugins::ProgramKey a{1, 1, L"a"}, b{2, 1, L"b"}, c{3, 1, L"c"}, d{4, 1, L"d"};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the same process", {{editor, "editor", 1}, {editor, "editor", 1}}},
        {"an id reused by another program",
         {{editor, "editor", 1}, {browser, "browser", 2}, {browser, "browser", 2}}},
        {"an id reused by the same program started again",
         {{editor, "editor", 1}, {editorAgain, "editor", 2}}},
        {"a name that cannot be read", {{gone, std::nullopt, 1}, {gone, std::nullopt, 1}}},
        {"the oldest out", {{a, "a", 1}, {b, "b", 2}, {c, "c", 3}, {d, "d", 4}, {a, "a", 5}}},
        {"asked again stays",
         {{a, "a", 1},
          {b, "b", 2},
          {c, "c", 3},
          {a, "a", 3},
          {d, "d", 4},
          {a, "a", 4},
          {b, "b", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        plugins::ProgramNames names(
            [&](const std::wstring& path) -> std::optional<std::string> {
                ++reads;
                if (path.starts_with(L"\\\\share")) {
                    return std::nullopt;
                }
                const auto file = QFileInfo(QString::fromStdWString(path)).completeBaseName();
                return file.toStdString();
            },
            3);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(names.name(c.steps[i].key), c.steps[i].name);
            EXPECT_EQ(reads, c.steps[i].reads);
        }
    }
}

void PressShift() {
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_SHIFT;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// The two readings the checker takes, as milliseconds since the last input. Every input
// counts, not only this test's: a window mapped under the pointer brings a mouse move.
DWORD MillisecondsSinceInput() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    const DWORD now = GetTickCount();
    EXPECT_TRUE(GetLastInputInfo(&info));
    return now - info.dwTime;
}

TEST_F(DesktopWindowsTest, IdleCheckerFollowsTheUsersInput) {
    app::system_idle::SystemIdle systemIdle(app::platform::makeIdleChecker(clock));
    struct Change {
        bool idle;
        DWORD sinceInput;  // read when the change arrived
    };
    std::vector<Change> changes;
    auto listening = systemIdle.onIdleStateChanged().listen([&](bool idle) {
        changes.push_back({idle, MillisecondsSinceInput()});
    });
    PressShift();
    ASSERT_LT(MillisecondsSinceInput(), 1000u) << "the key press did not count as input";
    auto initialized = systemIdle.initialize();
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_FALSE(initialized.hasError());

    // Measured against the readings, not against the key press: the checker must say idle
    // within its poll of a second once they show more than 10 s, and never before.
    ASSERT_TRUE(test::spinUntil([] { return MillisecondsSinceInput() > 10'000; }, 60'000))
        << "the desktop counted input all the time";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 3000))
        << "no change within 3 s of the readings passing 10 s";
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].idle);
    EXPECT_GT(changes[0].sinceInput, 10'000u) << "idle before 10 s without input";

    PressShift();
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }, 3000));
    EXPECT_FALSE(changes[1].idle);
    EXPECT_LT(changes[1].sinceInput, 10'000u);
}

}  // namespace
}  // namespace kestro
