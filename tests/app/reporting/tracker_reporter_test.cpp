// The tracker server's reporter in its tracker, in virtual time: the sign-in sequence and
// its retries, the device identifier, and the activity reports.
#include <gtest/gtest.h>

#include <chrono>

#include "app/reporting/sign_in_retry.h"
#include "base/retry_delay.h"
#include "tests/support/tracker_remote_fixture.h"

namespace kestro::app::reporting {
namespace {

using namespace std::chrono_literals;
using namespace test::endpoints;
using test::delayed;
using test::FakeReply;
using test::header;
using test::html;
using test::json;
using test::TrackerRemoteTest;
using test::transportFailure;
using tracker::MainScreenState;

// Each case queues the login and registration replies in order, then checks the token, how many of
// each request went out, and the console lines. For example, in the first case the login gets 401,
// the registration gets 201, and the second login returns "t2", so two logins and one registration
// are sent. A 201, a missing token or a token that is not text counts as no sign-in, which leads
// to registration. An empty token string does not lead to registration.
TEST_F(TrackerRemoteTest, SignInFollowsEveryPathOfTheSequence) {
    struct Case {
        const char* name;
        std::vector<FakeReply> logins;
        std::vector<FakeReply> registrations;
        std::string token;
        int loginsSent;
        int registrationsSent;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {"unknown user: 401, registration, second sign-in",
         {json(401, R"({"detail":"Invalid credentials"})"), json(200, R"({"token":"t2"})")},
         {json(201, R"({"id":7})")},
         "t2",
         2,
         1,
         {}},
        {"empty token: no registration", {json(200, R"({"token":""})")}, {}, "", 1, 0, {}},
        {"no token member: registration",
         {json(200, R"({"user":"x"})"), json(200, R"({"token":"t3"})")},
         {json(201, "{}")},
         "t3",
         2,
         1,
         {}},
        {"token that is not a text: registration",
         {json(200, R"({"token":42})"), json(200, R"({"token":"t4"})")},
         {json(201, "{}")},
         "t4",
         2,
         1,
         {}},
        {"201 is not a sign-in",
         {json(201, R"({"token":"ignored"})"), json(200, R"({"token":"t5"})")},
         {json(201, "{}")},
         "t5",
         2,
         1,
         {}},
        {"no connection at first",
         {transportFailure("Connection refused"), json(200, R"({"token":"t6"})")},
         {json(201, "{}")},
         "t6",
         2,
         1,
         {}},
        {"registration refused with a JSON error: second sign-in all the same",
         {json(401, "{}"), json(200, R"({"token":"t7"})")},
         {json(400, R"({"username":["A user with that username already exists."]})")},
         "t7",
         2,
         1,
         {}},
        {"second sign-in gives an empty token",
         {json(401, "{}"), json(200, R"({"token":""})")},
         {json(201, "{}")},
         "",
         2,
         1,
         {"error"}},
        {"second sign-in refused",
         {json(401, "{}"), json(403, R"({"detail":"disabled"})")},
         {json(400, R"({"username":["A user with that username already exists."]})")},
         "",
         2,
         1,
         {"Bad status code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from reset() and ends with dispose(), so the replies and counts of one
        // case are kept apart from the next.
        reset();
        test::ConsoleCapture lines;
        // The address comes back mixed-case, and the reporter is expected to hold it lower-cased.
        queueSignInReplies({json(200, R"({"emailAddress":"Ivan.Petrov@Kestro.Example"})")},
                           c.logins, c.registrations);
        start();

        EXPECT_EQ(tracker->reporter().email(), "ivan.petrov@kestro.example");
        EXPECT_EQ(tracker->reporter().trackerToken(), c.token);
        EXPECT_EQ(http.count(kLogin), c.loginsSent);
        EXPECT_EQ(http.count(kRegister), c.registrationsSent);
        // Every case expects "START NEW TIMER" as the first console line, ahead of its own lines.
        auto expected = c.console;
        expected.insert(expected.begin(), "START NEW TIMER");
        EXPECT_EQ(lines.lines(), expected);
        tracker->dispose();
    }
}

// In each case one step of the sequence fails once in a way that may pass, and the whole sequence
// then succeeds on the retry 5 s later. Some expected lines stop before "; trying again", so for
// those cases only the reason is checked.
TEST_F(TrackerRemoteTest, SignInIsTriedAgainWhileItsFailureMayPass) {
    struct Case {
        const char* name;
        std::vector<FakeReply> myself;
        std::vector<FakeReply> logins;
        std::vector<FakeReply> registrations;
        std::string retryLine;
    };
    const FakeReply email = json(200, R"({"emailAddress":"ivan@kestro.example"})");
    const FakeReply token = json(200, R"({"token":"t"})");
    // Every case queues two myself replies, one for the first attempt and one for the retry,
    // because the retry starts again from the Jira request.
    const Case cases[] = {
        {"network not up yet",
         {transportFailure("GET /rest/api/2/myself: Host jira.test not found"), email},
         {token},
         {},
         "Sign-in failed (GET /rest/api/2/myself: Host jira.test not found); trying again in 5 s"},
        {"Jira restarting",
         {json(503, R"({"message":"maintenance"})"), email},
         {token},
         {},
         "Sign-in failed (GET /rest/api/2/myself was answered with status 503); trying again in "
         "5 s"},
        {"a proxy's page instead of JSON",
         {html(200, "<html>Sign in to the network</html>"), email},
         {token},
         {},
         "Sign-in failed (The reply is not JSON (GET /rest/api/2/myself, status 200)"},
        {"tracker server unreachable",
         {email, email},
         {transportFailure("POST /api/user/login/: Connection refused"), token},
         {transportFailure("POST /api/user/register/: Connection refused")},
         "Sign-in failed (POST /api/user/register/: Connection refused); trying again in 5 s"},
        {"registration answered with a server error",
         {email, email},
         {json(401, "{}"), token},
         {json(500, "{}")},
         "Sign-in failed (POST /api/user/register/ was answered with status 500)"},
        {"second sign-in answered with a server error",
         {email, email},
         {json(401, "{}"), json(502, "<html>Bad gateway</html>"), token},
         {json(201, "{}")},
         "Sign-in failed (Bad status code); trying again in 5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        test::ConsoleCapture lines;
        queueSignInReplies(c.myself, c.logins, c.registrations);
        start();
        EXPECT_EQ(tracker->reporter().trackerToken(), "");
        // The two lines are the start line and the single failure line with its retry delay.
        ASSERT_EQ(lines.lines().size(), 2u);
        // rfind(text, 0) == 0 is a prefix test: the line must begin with the expected text.
        EXPECT_EQ(lines.lines()[1].rfind(c.retryLine, 0), 0u) << lines.lines()[1];

        // After the first failure the delay is retryDelay(1), which is 5 s, so this advance
        // reaches the retry.
        clock.advance(5s);
        EXPECT_EQ(tracker->reporter().trackerToken(), "t");
        EXPECT_EQ(tracker->reporter().email(), "ivan@kestro.example");
        // The ping reply is queued only after sign-in; one more period of 5 s must then bring
        // exactly one report.
        http.queue(kPing, json(200, "{}"));
        clock.advance(5s);
        EXPECT_EQ(http.count(kPing), 1) << "reports resume within one period";
        tracker->dispose();
    }
}

// The delay is 5 s doubled for each failure after the first, with a cap of 300 s. For example, 7
// failures would give 5·64 = 320 s, which the cap cuts to 300 s. The case with 1000 failures
// checks that the cap still holds far past the point where doubling would overflow.
TEST(RetryDelay, DoublesFromFiveSecondsUpToFiveMinutes) {
    const std::pair<int, base::Microseconds> cases[] = {
        {1, 5s}, {2, 10s}, {3, 20s}, {4, 40s}, {5, 80s}, {6, 160s}, {7, 300s}, {1000, 300s}};
    for (const auto& [failures, delay] : cases) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(base::retryDelay(failures), delay);
    }
}

TEST_F(TrackerRemoteTest, SignInKeepsTryingWithGrowingPausesAndAReasonEachTime) {
    test::ConsoleCapture lines;
    // Twenty failures are queued, more than the eight attempts this test reaches, so every attempt
    // fails.
    for (int i = 0; i < 20; ++i) {
        http.queue(kMyself, transportFailure("GET /rest/api/2/myself: Network unreachable"));
    }
    start();
    // The attempts come at 0, 5, 15, 35, 75, 155, 315 and 615 s, the sums of the delays 5, 10, 20,
    // 40, 80, 160, 300 and 300. The checks at 4 s and 614 s, one second before an attempt, confirm
    // that no attempt comes early.
    const std::pair<base::Microseconds, int> attemptsBy[] = {
        {4s, 1}, {5s, 2}, {15s, 3}, {35s, 4}, {75s, 5}, {155s, 6}, {315s, 7}, {614s, 7}, {615s, 8}};
    // now holds the virtual time already reached, so each step advances only by the difference.
    base::Microseconds now{0};
    for (const auto& [at, attempts] : attemptsBy) {
        clock.advance(at - now);
        now = at;
        EXPECT_EQ(http.count(kMyself), attempts) << "at " << at.count() / 1000000 << " s";
    }
    const auto console = lines.lines();
    // Nine lines are expected: the start line plus one failure line for each of the eight
    // attempts, including the last one, whose retry is still pending.
    ASSERT_EQ(console.size(), 9u);
    for (std::size_t i = 1; i < console.size(); ++i) {
        EXPECT_EQ(console[i].rfind("Sign-in failed (GET /rest/api/2/myself: Network unreachable); "
                                   "trying again in ",
                                   0),
                  0u)
            << console[i];
    }
    // The eighth failure's delay is past the cap, so the last line names 300 s.
    EXPECT_TRUE(console.back().ends_with(" 300 s")) << console.back();
}

// A refused account and a disposed tracker each lead to a single attempt with no retry afterwards.
TEST_F(TrackerRemoteTest, RefusedAccountOrDisposedTrackerIsNotTriedAgain) {
    {
        SCOPED_TRACE("registration refused: the second sign-in is refused too");
        test::ConsoleCapture lines;
        http.queue(kMyself, json(200, R"({"emailAddress":"ivan@kestro.example"})"));
        http.queue(kLogin, json(401, "{}"));
        http.queue(kRegister, json(400, R"({"password":["wrong"]})"));
        http.queue(kLogin, json(401, "{}"));
        start();
        // 59 minutes is far longer than any retry delay, so a single myself request shows that no
        // retry was scheduled.
        clock.advance(59min);
        EXPECT_EQ(http.count(kMyself), 1);
        // Only the second login's failure is printed, with no "trying again" line after it.
        EXPECT_EQ(lines.lines(), (std::vector<std::string>{"START NEW TIMER", "Bad status code"}));
        tracker->dispose();
    }
    {
        SCOPED_TRACE("disposed after a failure that may pass");
        reset();
        http.queue(kMyself, transportFailure("Connection refused"));
        start();
        ASSERT_EQ(http.count(kMyself), 1);
        tracker->dispose();
        clock.advance(1h);
        EXPECT_EQ(http.count(kMyself), 1);
        // After dispose, exactly one timer is left, which the message names as the process's idle
        // poll.
        EXPECT_EQ(clock.activeTimers().size(), 1u) << "only the idle poll of the process runs";
    }
}

TEST_F(TrackerRemoteTest, HeaderValueWithALineBreakIsNeverSentAndItsValueNeverShown) {
    // Each case starts from the credential store, as a new run of the program does.
    const auto startWithStoredToken = [this](const std::string& token) {
        // Each case writes the token into the credentials and builds a new SettingsStore and
        // MainScreenState on it, the way a new run of the program reads its settings.
        credentials.entries["jiraToken"] = token;
        auto runStore = std::make_unique<settings::SettingsStore>(clock, credentials, settingsPath);
        tracker = std::make_unique<MainScreenState>(
            app::AppServices{clock, *runStore, http, remote, random, channels, activeWindow,
                             systemIdle, session, bookings});
        start();
        // The caller keeps the returned store for as long as the tracker built on it runs.
        return runStore;
    };
    // The third token is built with an explicit length of 8, because a string literal would end at
    // the NUL.
    for (const std::string& token : {std::string("abc\r\nX-Evil: injected"),
                                     std::string("pasted-token\n"), std::string("pat\0evil", 8)}) {
        SCOPED_TRACE(token);
        // http.clear() removes the requests of the previous token, so the check that nothing was
        // sent applies to this token alone.
        http.clear();
        test::ConsoleCapture lines;
        const auto runStore = startWithStoredToken(token);
        // Twenty minutes would cover several retries, yet nothing is sent and the error appears
        // once, so this failure is not retried.
        clock.advance(20min);
        EXPECT_TRUE(http.sent.empty());
        EXPECT_EQ(lines.lines().size(), 2u);
        EXPECT_EQ(lines.count("Unhandled error: GET /rest/api/2/myself not sent: the Jira token "
                              "(setting \"jiraToken\") holds a line break or NUL character"),
                  1);
        tracker->dispose();
        tracker.reset();
    }

    // In the second part the Jira token is clean, but the tracker server returns a token holding
    // CR LF, and the ping is then stopped before it is sent.
    http.queue(kMyself, json(200, R"({"emailAddress":"ivan@kestro.example"})"));
    http.queue(kLogin, json(200, R"({"token":"t1\r\nCookie: stolen"})"));
    const auto runStore = startWithStoredToken("pat");
    ASSERT_EQ(http.count(kLogin), 1);
    // The capture starts after sign-in, so it holds only the lines from the first report period.
    test::ConsoleCapture lines;
    clock.advance(5s);
    EXPECT_EQ(http.count(kPing), 0);
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{"error",
                                        "POST /api/tracker/ping/ not sent: the tracker server's "
                                        "token holds a line break or NUL character"}));
    tracker->dispose();
    tracker.reset();
}

TEST_F(TrackerRemoteTest, SignInUsesTheLowerCasedAddressForUserNameAndPassword) {
    http.queue(kMyself, json(200, R"({"emailAddress":"Ivan.Petrov@Kestro.Example"})"));
    start();
    ASSERT_EQ(http.count(kLogin), 1);
    const remote::HttpRequest& login = http.sent.back();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.url, "https://tracker.test/api/user/login/");
    EXPECT_EQ(header(login, "Content-Type"), "application/json; charset=UTF-8");
    // The login body uses the lower-cased address as the user name and passes it to
    // derivePassword, together with the configured prefix and suffix.
    EXPECT_EQ(login.body,
              R"({"username":"ivan.petrov@kestro.example","password":")" +
                  remote::derivePassword(remote.passwordPrefix, "ivan.petrov@kestro.example",
                                         remote.passwordSuffix) +
                  "\"}");
}

// Jira replies that give no usable address stop the sequence. The 401 and 403 replies are reported
// as a rejected token, while a JSON 404 and a null address are reported as a reply without an
// address. In all four cases there is no login, no ping and no second myself request within 10
// minutes.
TEST_F(TrackerRemoteTest, WithoutAnEmailAddressFromJiraThereIsNoSignIn) {
    struct Case {
        const char* name;
        FakeReply myself;
        std::string consolePrefix;
    };
    const Case cases[] = {
        {"token rejected with a page", html(401, "<html>Unauthorized</html>"),
         "Jira rejected the token (status 401); not signing in until a new token is saved"},
        {"token without rights", json(403, R"({"errorMessages":["no"]})"),
         "Jira rejected the token (status 403)"},
        {"JSON error without an address", json(404, R"({"errorMessages":["no"]})"),
         "Jira's reply for this token holds no e-mail address"},
        {"address that is not a text", json(200, R"({"emailAddress":null})"),
         "Jira's reply for this token holds no e-mail address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        test::ConsoleCapture lines;
        http.queue(kMyself, c.myself);
        start();
        clock.advance(10min);
        EXPECT_EQ(tracker->reporter().email(), "");
        EXPECT_EQ(http.count(kMyself), 1) << "asked again for a token that cannot work";
        EXPECT_EQ(http.count(kLogin), 0);
        EXPECT_EQ(http.count(kPing), 0);
        ASSERT_EQ(lines.lines().size(), 2u);
        EXPECT_EQ(lines.lines()[0], "START NEW TIMER");
        EXPECT_EQ(lines.lines()[1].rfind(c.consolePrefix, 0), 0u) << lines.lines()[1];
        tracker->dispose();
    }
}

TEST_F(TrackerRemoteTest, EveryRequestOfTheSequenceCarriesTheStoredJiraToken) {
    credentials.entries["jiraToken"] = "pat-123";
    start();
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0].method, "GET");
    EXPECT_EQ(http.sent[0].url, "https://jira.test/rest/api/2/myself");
    EXPECT_EQ(header(http.sent[0], "Authorization"), "Bearer pat-123");
    // The Authorization header must be the only header sent with the myself request.
    EXPECT_EQ(http.sent[0].headers.size(), 1u);
}

// On the first run the device identifier is 16 characters drawn from kDeviceIdAlphabet and is
// stored under "macaddr". A second SettingsStore on the same path must then give back the same
// identifier.
TEST_F(TrackerRemoteTest, FirstRunCreatesADeviceIdentifierAndTheNextRunReadsItBack) {
    start();
    const std::string id = tracker->reporter().macaddr();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of(remote::kDeviceIdAlphabet), std::string::npos);
    EXPECT_EQ(store.getText("macaddr"), std::optional<std::string>(id));
    tracker->dispose();

    settings::SettingsStore nextRun(clock, credentials, settingsPath);
    tracker = std::make_unique<MainScreenState>(app::AppServices{clock, nextRun, http, remote,
                                                                 random, channels, activeWindow,
                                                                 systemIdle, session, bookings});
    start();
    EXPECT_EQ(tracker->reporter().macaddr(), id);
}

TEST_F(TrackerRemoteTest, StoredEmptyDeviceIdentifierIsReplaced) {
    store.obtain().detach();
    clock.runPending();
    // A stored empty identifier is treated like a missing one, and a new 16-character identifier
    // replaces it.
    store.setText("macaddr", "");
    start();
    EXPECT_EQ(tracker->reporter().macaddr().size(), 16u);
}

// The myself reply is delayed by 2 s and the tracker is disposed before it arrives. The late reply
// must set no address and lead to no login.
TEST_F(TrackerRemoteTest, RepliesForADisposedTrackerAreDropped) {
    http.queue(kMyself, delayed(json(200, R"({"emailAddress":"a@b.c"})"), 2s));
    http.queue(kLogin, json(200, R"({"token":"t"})"));
    start();
    tracker->dispose();
    clock.advance(1min);
    EXPECT_EQ(tracker->reporter().email(), "");
    EXPECT_EQ(http.count(kLogin), 0);
    EXPECT_EQ(console.count("START NEW TIMER"), 1);
}

// The token arrives at 12 s, after the ticks at 5 s and 10 s. The first report therefore waits for
// the tick at 15 s, which is why the count is still zero at 14.999 s and becomes one a millisecond
// later.
TEST_F(TrackerRemoteTest, NoActivityReportWhileNotSignedInAndTheFirstAtTheNextTickAfter) {
    http.queue(kMyself, json(200, R"({"emailAddress":"ivan@kestro.example"})"));
    http.queue(kLogin, delayed(json(200, R"({"token":"late"})"), 12s));
    start();
    clock.advance(14999ms);
    EXPECT_EQ(tracker->reporter().trackerToken(), "late");
    EXPECT_EQ(http.count(kPing), 0) << "ticks at 5 s and 10 s came before the token";
    clock.advance(1ms);
    EXPECT_EQ(http.count(kPing), 1);
}

TEST_F(TrackerRemoteTest, ActivityReportIsSignedOverTheFieldsItCarries) {
    startSignedIn();
    active_window::ActiveWindowInfo window;
    window.title = "t";
    // The application name ends in the byte 0xFF, which is not valid UTF-8.
    window.appName = "Проводник\xff";
    tracker->reporter().onActiveWindow(window);
    tracker->reporter().onIdleStateChanged(true);
    http.queue(kPing, json(200, R"({"status":"ok"})"));
    clock.advance(5s);

    ASSERT_EQ(http.count(kPing), 1);
    const remote::HttpRequest& ping = http.sent.back();
    EXPECT_EQ(ping.method, "POST");
    EXPECT_EQ(ping.url, "https://tracker.test/api/tracker/ping/");
    EXPECT_EQ(header(ping, "Authorization"), "Token tracker-token");
    EXPECT_EQ(header(ping, "Content-Type"), "application/json; charset=UTF-8");
    // The invalid byte is expected to be replaced by U+FFFD, encoded as EF BF BD, in both the
    // report and the signed fields.
    const std::string processName = "Проводник\xEF\xBF\xBD";
    const std::string sig =
        remote::signActivity("ivan@kestro.example", tracker->reporter().macaddr(), processName, "",
                             remote.signatureSecret);
    // The body carries an empty second field and the idle flag set by onIdleStateChanged(true).
    // The window title "t" appears neither in the body nor among the signed fields.
    EXPECT_EQ(ping.body, remote::activityReportBody(
                             {processName, "", true, sig, tracker->reporter().macaddr()}));
    EXPECT_EQ(console.count("Ping success"), 1);
}

// From the first look that finds no window until one is read again the reports name no
// application, not the one last seen, which the user may have left long ago; a window read
// again is named again, also the same one as before.
TEST_F(TrackerRemoteTest, WhileTheForegroundWindowCannotBeReadTheReportsNameNoApplication) {
    startSignedIn();
    // Returns the process_name of the newest ping sent, or "<no report>" if no ping has been sent
    // yet.
    const auto lastReported = [this] {
        for (auto it = http.sent.rbegin(); it != http.sent.rend(); ++it) {
            if (it->url.ends_with(kPing.path)) {
                return nlohmann::json::parse(it->body).at("process_name").get<std::string>();
            }
        }
        return std::string("<no report>");
    };
    struct Step {
        const char* name;
        const char* failureCode;  // a window titled `title` of xterm, or the provider's failure
        const char* title;
        const char* reported;
        std::optional<std::string> unreadable;  // the code the main screen is told
    };
    // A failure reports an empty name and sets windowUnreadable to the provider's code. A window
    // hidden by the rules also reports an empty name but leaves windowUnreadable empty.
    const Step steps[] = {
        {"a window", nullptr, "Терминал", "xterm", std::nullopt},
        {"the X server went away", "unavailable", "", "", "unavailable"},
        {"the same window again", nullptr, "Терминал", "xterm", std::nullopt},
        {"the GNOME extension off", "gnome_extension_off", "", "", "gnome_extension_off"},
        {"a window the rules hide", nullptr, "chat vinor_support", "", std::nullopt},
        {"a window after it", nullptr, "Терминал", "xterm", std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.failureCode != nullptr) {
            windows.failureCode = step.failureCode;
            windows.failure = step.name;
        } else {
            windows.show(step.title, "xterm", "/usr/bin/xterm");
        }
        // A look, then a report after it.
        clock.advance(10s);
        EXPECT_EQ(lastReported(), step.reported);
        const auto& unreadable = tracker->reporter().windowUnreadable();
        EXPECT_EQ(unreadable ? std::optional(unreadable->code) : std::nullopt, step.unreadable);
    }
}

// The first ping is answered only after 12 s. The pings at 5, 10 and 15 s are all sent by 15 s,
// the second and third succeed by then, and the first succeeds at 17 s.
TEST_F(TrackerRemoteTest, SlowReportDoesNotHoldBackTheNextOnes) {
    startSignedIn();
    http.queue(kPing, delayed(json(200, "{}"), 12s));
    http.queue(kPing, json(200, "{}"));
    http.queue(kPing, json(200, "{}"));
    clock.advance(15s);
    EXPECT_EQ(http.count(kPing), 3);
    EXPECT_EQ(console.count("Ping success"), 2);
    clock.advance(2s);
    EXPECT_EQ(console.count("Ping success"), 3);
}

// Any reply with a JSON body counts as "Ping success", even one with status 401. A transport
// failure or a non-JSON body prints "error" followed by the reason.
TEST_F(TrackerRemoteTest, ReportOutcomesOnTheConsole) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"accepted", json(200, R"({"status":"ok"})"), {"Ping success"}},
        {"error status with JSON is still a reply",
         json(401, R"({"detail":"Invalid token."})"),
         {"Ping success"}},
        {"no connection", transportFailure("Connection refused"), {"error", "Connection refused"}},
        {"HTML body", html(200, "<html></html>"), {"error", "The reply is not JSON"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        startSignedIn();
        test::ConsoleCapture lines;
        http.queue(kPing, c.reply);
        clock.advance(5s);
        // The number of lines must match exactly, and each line is checked only for its expected
        // prefix.
        ASSERT_EQ(lines.lines().size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines.lines()[i].rfind(c.lines[i], 0), 0u) << lines.lines()[i];
        }
        tracker->dispose();
    }
}

}  // namespace
}  // namespace kestro::app::reporting
