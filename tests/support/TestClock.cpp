/*
 * Puts a hand-moved clock on the main run loop and drives that loop in two ways. advance jumps
 * from one timer's due time to the next, while runMainLoopUntil polls a condition against real
 * time, so work posted by other threads can arrive.
 */
#include "TestClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>

struct TestClock::Clock : NSClock {
    std::atomic<double> time{1000.0};
    double now() const override { return time.load(); }
};

TestClock::TestClock() : clock_(std::make_shared<Clock>())
{
    NSRunLoop::mainRunLoop().setClock(clock_);
}

TestClock::~TestClock()
{
    NSRunLoop::mainRunLoop().setClock(nullptr);
}

double TestClock::now() const
{
    return clock_->now();
}

void TestClock::advance(double seconds)
{
    auto& loop = NSRunLoop::mainRunLoop();
    const double end = clock_->now() + seconds;
    loop.runOnce();
    for (;;) {
        const auto next = loop.timeUntilNextTimer();
        if (!next || clock_->now() + *next > end)
            break;
        // With timers due in 1 and 3 seconds, advance(2) stops at 1 to run the loop, then ends at
        // 2.
        clock_->time = clock_->now() + *next;
        loop.runOnce();
    }
    clock_->time = end;
    loop.runOnce();
}

bool runMainLoopUntil(const std::function<bool()>& condition, double seconds)
{
    auto& loop = NSRunLoop::mainRunLoop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        loop.runOnce();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop.waitForPost(0.01);
    }
}
