#pragma once
// One-shot and repeating timers on a run loop.
//
// A scheduled timer is held by its run loop until it fires (one-shot) or is invalidated; the
// timer holds its target (whatever its action captures) until then, and lets go of it right
// after the last firing. Whoever keeps a handle to a timer keeps a std::weak_ptr.

#include "Foundation/NSObject.h"

#include <functional>
#include <memory>

class NSRunLoop;

class NSTimer : public NSObject {
public:
    /// A timer on the calling thread's run loop, in its default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, std::function<void()> action,
                                                                   bool repeats);

    /// The target/selector form: the timer holds target until it fires or is invalidated.
    template <class T>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, std::shared_ptr<T> target,
                                                                   void (T::*selector)(),
                                                                   std::shared_ptr<NSObject> userInfo, bool repeats)
    {
        return scheduledTimerWithTimeInterval(
            seconds, [target = std::move(target), selector, userInfo = std::move(userInfo)] { ((*target).*selector)(); },
            repeats);
    }

    NSTimer(double interval, std::function<void()> action, bool repeats);

    /// Stops the timer: it leaves its run loop and lets go of its target. Harmless when repeated.
    void invalidate();
    bool isValid() const { return static_cast<bool>(action_); }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

private:
    friend class NSRunLoop;
    /// Called by the run loop when due.
    void fire();

    double interval_;
    std::function<void()> action_;
    bool repeats_;
    NSRunLoop* runLoop_ = nullptr;
};
