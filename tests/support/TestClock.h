#pragma once
// A clock the test moves by hand, installed on the main run loop for the test's lifetime.

#include "Foundation/NSRunLoop.h"

#include <functional>
#include <memory>

class TestClock {
public:
    TestClock();
    ~TestClock();

    double now() const;
    /// Moves time forward in small steps, running the main run loop's posted calls and due
    /// timers at each step, so that timers fire at their own time and in order.
    void advance(double seconds);

private:
    struct Clock;
    std::shared_ptr<Clock> clock_;
};

/// Runs the main run loop (on the real time of the posting threads) until the condition holds or
/// the seconds have passed; returns the condition's last value.
bool runMainLoopUntil(const std::function<bool()>& condition, double seconds = 20.0);
