#include "Foundation/NSTimer.h"

#include "Foundation/NSRunLoop.h"

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, std::function<void()> action,
                                                                 bool repeats)
{
    auto timer = std::make_shared<NSTimer>(seconds, std::move(action), repeats);
    NSRunLoop::currentRunLoop().addTimer(timer);
    return timer;
}

NSTimer::NSTimer(double interval, std::function<void()> action, bool repeats)
    : interval_(interval < 0 ? 0 : interval), action_(std::move(action)), repeats_(repeats)
{
}

void NSTimer::invalidate()
{
    // Keep this timer alive until it has left its run loop, and let go of the target last.
    std::shared_ptr<NSTimer> keep = std::static_pointer_cast<NSTimer>(shared_from_this());
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    if (runLoop_) {
        runLoop_->removeTimer(this);
        runLoop_ = nullptr;
    }
}

void NSTimer::fire()
{
    if (!action_)
        return;
    if (repeats_) {
        std::function<void()> action = action_;
        action();
        return;
    }
    // A one-shot timer is spent before its action runs, and lets go of its target after it.
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    runLoop_ = nullptr;
    action();
}
