/*
 * Runs each queue's operations in order on one thread, which starts with the first operation.
 * Queue and thread share a worker state whose mutex guards the pending list and flags, and whose
 * condition variable signals every change. A process-wide registry keeps each thread with its
 * worker, so that the final wait can find threads whose queue is already gone and join them.
 */
#include "Foundation/NSOperationQueue.h"

#include "Foundation/NSRunLoop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

void NSInvocationOperation::main()
{
    // Calling an empty std::function would throw, so an operation without an invocation does
    // nothing.
    if (invocation_)
        invocation_();
}

// The queue's state, shared by the queue and its thread, so that the thread can outlive a queue
// that was given up.
struct NSOperationQueue::Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<NSOperation>> pending;
    // Either 0 or 1, since one thread runs the operations; it counts the one already taken off
    // pending.
    size_t running = 0;
    bool givenUp = false;
    bool started = false;

    void run()
    {
        for (;;) {
            std::shared_ptr<NSOperation> operation;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !pending.empty() || givenUp; });
                // Being given up ends the loop only once pending is empty, so operations already
                // queued still run.
                if (pending.empty())
                    break;
                operation = std::move(pending.front());
                pending.pop_front();
                // Set under the same lock as the pop, so no waiter sees the queue as idle between
                // the two.
                running = 1;
            }
            // Runs without the lock, so operations can be added or counted meanwhile, even by this
            // one.
            operation->main();
            // The operation holds its target; let the main thread drop the last reference.
            performOnMainThread([operation = std::move(operation)]() mutable { operation.reset(); });
            {
                // Cleared only after the release was posted, so a waiter that sees idle knows the
                // hand-over was already made.
                std::lock_guard lock(mutex);
                running = 0;
            }
            changed.notify_all();
        }
        changed.notify_all();
    }

    bool idle()
    {
        std::lock_guard lock(mutex);
        return pending.empty() && running == 0;
    }
};

namespace {

// Every queue thread ever started, joined when its queue is given up and idle, or at the end.
struct ThreadRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<NSOperationQueue::Worker>, std::thread>> threads;
};

ThreadRegistry& registry()
{
    static ThreadRegistry* instance = new ThreadRegistry; // outlives every static destructor
    return *instance;
}

} // namespace

NSOperationQueue::NSOperationQueue() : worker_(std::make_shared<Worker>()) {}

NSOperationQueue::~NSOperationQueue()
{
    {
        // Changing the flag under the mutex keeps the thread from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(worker_->mutex);
        worker_->givenUp = true;
    }
    worker_->changed.notify_all();
}

void NSOperationQueue::addOperation(std::shared_ptr<NSOperation> operation)
{
    if (!operation)
        return;
    bool start = false;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->pending.push_back(std::move(operation));
        // Tested and set under the lock, so of several threads adding the first operations just
        // one starts the thread.
        start = !worker_->started;
        worker_->started = true;
    }
    worker_->changed.notify_all();
    if (start) {
        auto& threads = registry();
        std::lock_guard lock(threads.mutex);
        // The thread captures the worker, not the queue, so the queue may be destroyed while it
        // runs.
        threads.threads.emplace_back(worker_, std::thread([worker = worker_] { worker->run(); }));
    }
}

size_t NSOperationQueue::operationCount() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->pending.size() + worker_->running;
}

void NSOperationQueue::waitUntilAllQueuesAreIdle()
{
    auto& threads = registry();
    // Waiting on a copy leaves the registry unlocked, so a running operation can still start
    // another queue.
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard lock(threads.mutex);
        for (auto& entry : threads.threads)
            workers.push_back(entry.first);
    }
    for (auto& worker : workers) {
        std::unique_lock lock(worker->mutex);
        worker->changed.wait(lock, [&] { return worker->pending.empty() && worker->running == 0; });
    }
    // Join the threads of queues that were given up: they end once idle.
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(threads.mutex);
        for (auto it = threads.threads.begin(); it != threads.threads.end();) {
            bool givenUp;
            {
                // Locks are taken registry first, then worker; addOperation releases the worker's
                // before taking the registry's, so the two cannot deadlock.
                std::lock_guard workerLock(it->first->mutex);
                givenUp = it->first->givenUp;
            }
            if (givenUp) {
                finished.push_back(std::move(it->second));
                it = threads.threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& thread : finished)
        thread.join();
}
