/*
 * Runs queued calls and due timers in turns on one thread, and sleeps in between. Other threads
 * come in through post and stop, which change the queue or the flag under mutex_ and then wake the
 * sleeper. The timers, the clock and the idle handler are used without that lock. On each pass run
 * calls runOnce, then takes the longest allowed sleep from timeUntilNextTimer and gives it to the
 * idle handler or to waitForPost.
 */
#include "Foundation/NSRunLoop.h"

#include "Foundation/NSTimer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Captured during static initialisation, which runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

} // namespace

double NSSystemClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool NSThread::isMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

NSRunLoop& NSRunLoop::mainRunLoop()
{
    // Never destroyed: threads still finishing at exit may post to it.
    static NSRunLoop* loop = new NSRunLoop;
    return *loop;
}

NSRunLoop& NSRunLoop::currentRunLoop()
{
    if (NSThread::isMainThread())
        return mainRunLoop();
    thread_local NSRunLoop loop;
    return loop;
}

NSRunLoop::NSRunLoop() : clock_(std::make_shared<NSSystemClock>()) {}

NSRunLoop::~NSRunLoop() = default;

void NSRunLoop::post(std::function<void()> call)
{
    // The handler is copied under the lock but called after its release, because a handler that
    // posts or replaces itself would otherwise deadlock on mutex_.
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        wakeUp = wakeUp_;
    }
    posted_.notify_all();
    if (wakeUp)
        wakeUp();
}

void NSRunLoop::setWakeUpHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(handler);
}

void NSRunLoop::setClock(std::shared_ptr<NSClock> clock)
{
    // Null brings back the system clock. Fire dates already stored are not converted; they are
    // compared with the new clock as they stand.
    clock_ = clock ? std::move(clock) : std::make_shared<NSSystemClock>();
}

double NSRunLoop::now() const
{
    return clock_->now();
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer)
{
    if (!timer || !timer->isValid())
        return;
    // Removing first keeps one entry per timer, so adding it again restarts its interval from now.
    removeTimer(timer.get());
    timer->runLoop_ = this;
    timers_.push_back({now() + timer->timeInterval(), timerOrder_++, timer});
}

void NSRunLoop::removeTimer(const NSTimer* timer)
{
    std::erase_if(timers_, [timer](const ScheduledTimer& entry) { return entry.timer.get() == timer; });
}

std::optional<double> NSRunLoop::timeUntilNextTimer() const
{
    if (timers_.empty())
        return std::nullopt;
    double earliest = timers_.front().fireDate;
    for (const auto& entry : timers_)
        earliest = std::min(earliest, entry.fireDate);
    return std::max(0.0, earliest - now());
}

bool NSRunLoop::runOnce()
{
    bool ran = false;

    // Posted calls: only those queued before this turn, so that a call that posts another does
    // not starve the timers and the host.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(calls_);
    }
    while (!batch.empty()) {
        // Taken off the queue before it runs and destroyed at the end of this pass, so its
        // captures are released before the next call starts.
        std::function<void()> call = std::move(batch.front());
        batch.pop_front();
        call();
        ran = true;
    }

    // Due timers, earliest first; a timer scheduled during this turn waits for the next one.
    const double time = now();
    // Entries added from here on get this number or a higher one and are passed over, so a late
    // repeating timer fires once per turn instead of holding the loop.
    const unsigned long long turnOrder = timerOrder_;
    for (;;) {
        // The search starts afresh after each firing, since an action may add or remove timers and
        // so invalidate iterators.
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->fireDate > time || it->order >= turnOrder)
                continue;
            if (due == timers_.end() || it->fireDate < due->fireDate ||
                (it->fireDate == due->fireDate && it->order < due->order))
                due = it;
        }
        if (due == timers_.end())
            break;
        ScheduledTimer entry = std::move(*due);
        timers_.erase(due);
        // Put back before firing, so that an action that invalidates its own timer also removes
        // this next entry. The date counts from the planned time, not the actual one: a one-second
        // timer due at 10.0 but run at 10.3 is next due at 11.0.
        if (entry.timer->repeats() && entry.timer->timeInterval() > 0)
            timers_.push_back({entry.fireDate + entry.timer->timeInterval(), timerOrder_++, entry.timer});
        entry.timer->fire();
        ran = true;
    }
    return ran;
}

void NSRunLoop::waitForPost(double seconds)
{
    std::unique_lock lock(mutex_);
    // Tested under the lock that post and stop also take, so a wake-up just before the wait is not
    // missed.
    if (!calls_.empty() || stopped_)
        return;
    posted_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                     [this] { return !calls_.empty() || stopped_; });
}

void NSRunLoop::run()
{
    {
        std::lock_guard lock(mutex_);
        // Lets the loop run again after an earlier stop.
        stopped_ = false;
    }
    while (!isStopped()) {
        runOnce();
        if (isStopped())
            break;
        // Without timers the wait is capped at an hour; a post or a stop ends waitForPost sooner.
        const double wait = timeUntilNextTimer().value_or(3600.0);
        if (idle_)
            idle_(wait);
        else
            waitForPost(wait);
    }
}

void NSRunLoop::stop()
{
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        wakeUp = wakeUp_;
    }
    posted_.notify_all();
    if (wakeUp)
        wakeUp();
}

bool NSRunLoop::isStopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

void NSRunLoop::discardPostedCalls()
{
    // Destroying a call may run destructors of what it captured; outside the lock these can post
    // without deadlocking.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(calls_);
    }
    // Destroyed here, on the calling thread, outside the lock.
}

size_t NSRunLoop::postedCallCount() const
{
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void NSRunLoop::setIdleHandler(std::function<void(double)> handler)
{
    idle_ = std::move(handler);
}

void performOnMainThread(std::function<void()> call)
{
    // Queued even when the caller is already on the main thread, so the call does not run inside
    // the caller.
    NSRunLoop::mainRunLoop().post(std::move(call));
}
