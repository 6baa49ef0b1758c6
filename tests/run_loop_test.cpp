// ctest-labels: unit threads
// The main run loop, its timers and the operation queue.

#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Drives the main run loop by hand and checks when calls, timers and operations run and when they
// let go of what they captured. Weak pointers watch the captured objects, so a release shows as
// expiry. Timers follow a TestClock that the tests advance, while posted calls and finished
// operations wait for runOnce.
TEST(RunLoop, PostedCallsRunInOrderAndKeepTheirCapturesAliveUntilRun)
{
    auto& loop = NSRunLoop::mainRunLoop();
    std::vector<int> order;
    auto argument = std::make_shared<int>(7);
    std::weak_ptr<int> watch = argument;
    // Moving argument into the thread leaves the test without an owner. Each posted lambda copies
    // it, so after the join only the waiting calls keep the int alive.
    std::thread poster([&, argument = std::move(argument)]() mutable {
        for (int i = 0; i < 100; ++i)
            performOnMainThread([&order, i, argument] { order.push_back(i + *argument - 7); });
    });
    poster.join();
    EXPECT_FALSE(watch.expired());
    loop.runOnce();
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(RunLoop, OneShotTimerFiresOnTheClockAndThenLetsGoOfItsTarget)
{
    TestClock clock;
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> watch = target;
    // Only a weak pointer is kept, so the run loop alone must hold the timer until it fires.
    std::weak_ptr<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(
        2.0, [target = std::move(target)] { ++*target; }, false);

    clock.advance(1.999);
    EXPECT_FALSE(watch.expired());
    EXPECT_FALSE(timer.expired()) << "the run loop holds a scheduled timer";
    clock.advance(0.001);
    EXPECT_TRUE(watch.expired()) << "fired, and the target released";
    EXPECT_TRUE(timer.expired());
}

TEST(RunLoop, InvalidatedTimerNeverFiresAndReleasesItsTarget)
{
    TestClock clock;
    int fired = 0;
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> watch = target;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        1.0, [&fired, target = std::move(target)] { ++fired; }, false);
    // The test still owns the timer here, so invalidating it must itself drop the callback and the
    // target inside.
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
    clock.advance(5);
    EXPECT_EQ(fired, 0);
}

TEST(RunLoop, TimersFireEarliestFirst)
{
    TestClock clock;
    std::vector<int> order;
    // Scheduled latest first: firing in the order of scheduling would give 2, 1.
    auto keep1 = NSTimer::scheduledTimerWithTimeInterval(2.0, [&] { order.push_back(2); }, false);
    auto keep2 = NSTimer::scheduledTimerWithTimeInterval(1.0, [&] { order.push_back(1); }, false);
    clock.advance(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

namespace {

// Lives outside ScanTarget because it is read after the target is gone.
std::atomic<bool> targetDestroyedOnMain{false};

struct ScanTarget {
    std::atomic<bool> ranOffMain{false};
    void work(std::shared_ptr<int>) { ranOffMain = !NSThread::isMainThread(); }
    ~ScanTarget() { targetDestroyedOnMain = NSThread::isMainThread(); }
};

} // namespace

TEST(OperationQueue, RunsOnItsOwnThreadAndHandsItsTargetBackToTheMainThread)
{
    auto target = std::make_shared<ScanTarget>();
    std::weak_ptr<ScanTarget> watch = target;
    {
        auto queue = NSOperationQueue::init();
        queue->addOperation(NSInvocationOperation::initWithTarget(target, &ScanTarget::work, std::shared_ptr<int>()));
        // Given up at once: the operation still runs to its end.
    }
    // A raw pointer reads the flag without keeping the target alive; it is valid only while watch
    // has not expired, which the ASSERT below ensures.
    ScanTarget* raw = target.get();
    target.reset();
    NSOperationQueue::waitUntilAllQueuesAreIdle();
    ASSERT_FALSE(watch.expired()) << "the finished operation's target waits for the main thread";
    EXPECT_TRUE(raw->ranOffMain);
    NSRunLoop::mainRunLoop().runOnce();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(targetDestroyedOnMain);
}
