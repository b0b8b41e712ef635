/*
 * Checks the coroutine Future and Promise types. Awaiting a Future suspends the coroutine until
 * its Promise is resolved or rejected, and resumes it inside that call. An error thrown into a
 * waiter is silent, while an error of a detached or dropped future prints one "Unhandled error"
 * line to the console. bindTo(Lifetime) makes a suspended coroutine's frame be destroyed rather
 * than resumed once its owner ends. An abandoned Promise fails its waiter.
 */
#include "base/future.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_capture.h"

namespace kestro::base {
namespace {

// Sets a flag when the coroutine frame that holds it goes away.
struct FrameGuard {
    // Points at the test's own flag, so the test can still see it after the frame holding the
    // guard is destroyed.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

Future<int> addOne(Future<int> input, bool* reachedEnd) {
    const int value = co_await std::move(input);
    *reachedEnd = true;
    co_return value + 1;
}

Future<void> boundWork(const Lifetime& owner, Future<int> input, bool* resumed, bool* frameGone) {
    // The binding comes first, so the guard below is part of the frame that an ended owner causes
    // to be destroyed.
    co_await bindTo(owner);
    FrameGuard guard{frameGone};
    (void)co_await std::move(input);
    *resumed = true;
}

Future<void> waitFor(Future<void> inner, bool* resumed, bool* frameGone) {
    FrameGuard guard{frameGone};
    co_await std::move(inner);
    *resumed = true;
}

TEST(Future, CoroutineResumesWithTheValueOnlyWhenItArrives) {
    Promise<int> promise;
    bool reachedEnd = false;
    auto result = addOne(promise.future(), &reachedEnd);
    EXPECT_FALSE(reachedEnd);
    EXPECT_FALSE(result.isSettled());

    // resolve() resumes the waiting coroutine synchronously, so it has finished and returned 41 +
    // 1 = 42 when resolve() returns.
    promise.resolve(41);
    EXPECT_TRUE(reachedEnd);
    ASSERT_TRUE(result.isSettled());
    EXPECT_EQ(result.get(), 42);
}

TEST(Future, ErrorsTravelToTheWaiterAndAreNotReportedAsUnhandled) {
    test::ConsoleCapture console;
    Promise<int> promise;
    bool reachedEnd = false;
    auto result = addOne(promise.future(), &reachedEnd);
    // The error is rethrown at the co_await, so the coroutine never sets reachedEnd or adds one.
    promise.reject(std::make_exception_ptr(Error("no connection")));

    EXPECT_FALSE(reachedEnd);
    ASSERT_TRUE(result.hasError());
    try {
        result.get();
        FAIL() << "the error was swallowed";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no connection");
    }
    // An error that reaches a waiter which reads it with get() prints nothing to the console.
    EXPECT_TRUE(console.lines().empty());
}

TEST(Future, FailureOfAnOperationNobodyWaitsForReachesTheConsole) {
    struct Case {
        const char* name;
        bool failBeforeDetach;
    };
    // In both orders exactly one console line is expected: detaching an already failed future
    // reports it at once, and failing after detach reports it then.
    for (const Case c : {Case{"fails after detach", false}, Case{"fails before detach", true}}) {
        SCOPED_TRACE(c.name);
        test::ConsoleCapture console;
        Promise<int> promise;
        bool reachedEnd = false;
        auto result = addOne(promise.future(), &reachedEnd);
        if (c.failBeforeDetach) {
            promise.reject(std::make_exception_ptr(Error("boom")));
            std::move(result).detach();
        } else {
            std::move(result).detach();
            EXPECT_TRUE(console.lines().empty());
            promise.reject(std::make_exception_ptr(Error("boom")));
        }
        EXPECT_EQ(console.lines(), std::vector<std::string>{"Unhandled error: boom"});
    }
}

TEST(Future, SuccessOfADetachedOperationIsSilent) {
    test::ConsoleCapture console;
    Promise<int> promise;
    bool reachedEnd = false;
    addOne(promise.future(), &reachedEnd).detach();
    promise.resolve(1);
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(console.lines().empty());
}

TEST(Future, CoroutineOfAnEndedOwnerIsDroppedInsteadOfResumed) {
    test::ConsoleCapture console;
    Promise<int> promise;
    bool resumed = false;
    bool frameGone = false;
    auto work = std::make_unique<Lifetime>();
    boundWork(*work, promise.future(), &resumed, &frameGone).detach();
    // The owner ends while the coroutine is suspended on the promise, so the later resolve must
    // not resume it.
    work.reset();  // the owner goes away while the coroutine waits

    promise.resolve(7);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(frameGone);
    EXPECT_TRUE(console.lines().empty());
}

TEST(Future, DroppedCoroutineTakesItsWaiterWithIt) {
    Promise<int> promise;
    bool innerResumed = false;
    bool innerGone = false;
    bool outerResumed = false;
    bool outerGone = false;
    Lifetime owner;
    auto outer = waitFor(boundWork(owner, promise.future(), &innerResumed, &innerGone),
                         &outerResumed, &outerGone);
    // Ending the owner drops the inner frame, and the outer coroutine awaiting it is destroyed
    // with it, so neither resumes and outer never settles.
    owner.end();
    promise.resolve(1);

    EXPECT_TRUE(innerGone);
    EXPECT_TRUE(outerGone);
    EXPECT_FALSE(innerResumed);
    EXPECT_FALSE(outerResumed);
    EXPECT_FALSE(outer.isSettled());
}

TEST(Future, AbandonedPromiseFailsItsWaiter) {
    bool reachedEnd = false;
    // The promise is destroyed at the end of the lambda without being settled, which settles the
    // future with an Error.
    auto result = [&] {
        Promise<int> promise;
        return addOne(promise.future(), &reachedEnd);
    }();
    ASSERT_TRUE(result.hasError());
    EXPECT_FALSE(reachedEnd);
    EXPECT_THROW(result.get(), Error);
}

TEST(Future, ReadyAndFailedFuturesAreSettledAtOnce) {
    auto ready = Future<std::string>::ready("x");
    ASSERT_TRUE(ready.isSettled());
    EXPECT_EQ(ready.get(), "x");

    auto done = Future<void>::ready();
    EXPECT_TRUE(done.isSettled());
    EXPECT_FALSE(done.hasError());

    test::ConsoleCapture console;
    {
        // The failed future is destroyed without anyone reading its error, so leaving the block
        // prints the error.
        auto failed = Future<void>::failed(std::make_exception_ptr(Error("bad")));
        EXPECT_TRUE(failed.hasError());
    }
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Unhandled error: bad"});
}

}  // namespace
}  // namespace kestro::base
