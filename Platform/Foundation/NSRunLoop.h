#pragma once
// The run loop of a thread, and above all the main thread's.
//
// The main run loop runs, in this order on every turn: the calls posted to it from any thread
// (in the order posted), then its timers that are due (earliest first), then whatever the host
// does between turns (input, drawing). Calls are never waited for: the poster goes on at once.
// A posted call is a std::function; whatever it captures (its receiver, its argument) stays alive
// until it has run and been destroyed, on the main thread.
//
// Time comes from a clock that the run loop owns: the system's steady clock unless a clock is
// set (tests set one that they move by hand).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class NSTimer;

/// Seconds on a monotonic clock.
class NSClock {
public:
    virtual ~NSClock() = default;
    virtual double now() const = 0;
};

class NSSystemClock final : public NSClock {
public:
    double now() const override;
};

namespace NSThread {
/// True on the thread that started the program.
bool isMainThread();
} // namespace NSThread

class NSRunLoop {
public:
    /// The main thread's run loop.
    static NSRunLoop& mainRunLoop();
    /// The calling thread's run loop: the main run loop on the main thread.
    static NSRunLoop& currentRunLoop();

    NSRunLoop();
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;
    ~NSRunLoop();

    // ---- Posting (any thread) ----
    void post(std::function<void()> call);
    /// Called, on the posting thread, after every post: a host that sleeps in its own event wait
    /// uses it to wake up.
    void setWakeUpHandler(std::function<void()> handler);

    // ---- Time ----
    void setClock(std::shared_ptr<NSClock> clock);
    double now() const;

    // ---- Timers (the owning thread only) ----
    void addTimer(const std::shared_ptr<NSTimer>& timer);
    void removeTimer(const NSTimer* timer);
    /// Seconds until the earliest timer is due (0 when one is overdue); none without timers.
    std::optional<double> timeUntilNextTimer() const;

    // ---- Running (the owning thread only) ----
    /// One turn: runs the calls that were posted before it began, then every timer that is due.
    /// Returns whether anything ran.
    bool runOnce();
    /// Blocks until a call is posted or the seconds have passed (whichever is first).
    void waitForPost(double seconds);
    /// Turns until stop(): sleeps while there is nothing to do.
    void run();
    void stop();
    bool isStopped() const;
    /// Drops the posted calls that never ran, on the calling thread (the application's end).
    void discardPostedCalls();
    size_t postedCallCount() const;

    /// Between turns of run(): the host's own work (input, drawing). Without one, run() sleeps
    /// on posts and timers alone.
    void setIdleHandler(std::function<void(double maxWaitSeconds)> handler);

private:
    struct ScheduledTimer {
        double fireDate;
        unsigned long long order;
        std::shared_ptr<NSTimer> timer;
    };

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
    std::function<void()> wakeUp_;
    std::vector<ScheduledTimer> timers_;
    unsigned long long timerOrder_ = 0;
    std::shared_ptr<NSClock> clock_;
    std::function<void(double)> idle_;
    bool stopped_ = false;
};

/// Queues a call on the main thread without waiting for it.
void performOnMainThread(std::function<void()> call);
