#pragma once
// Operations and the queue that runs them on a thread of its own.
//
// A queue runs its operations one after another on its own thread, which it starts with the
// first operation. The queue holds an operation until it has run; an invocation operation holds
// its target until then. When the operation has run, its last reference is handed to the main
// thread, so that a target that lives on the main thread (a screen) is never destroyed elsewhere.
//
// Giving a queue up neither stops nor waits for the operations it was given: its thread runs
// them to their end and then ends. waitUntilAllQueuesAreIdle() waits for every queue's thread,
// so that at the application's end no thread is left touching freed objects.

#include "Foundation/NSObject.h"

#include <functional>
#include <memory>

class NSOperation : public NSObject {
public:
    /// The operation's work, on the queue's thread.
    virtual void main() = 0;
};

class NSInvocationOperation : public NSOperation {
public:
    /// An operation that calls target's selector with object. It holds target until it has run.
    template <class T, class A>
    static std::shared_ptr<NSInvocationOperation> initWithTarget(std::shared_ptr<T> target, void (T::*selector)(A),
                                                                 A object)
    {
        return std::make_shared<NSInvocationOperation>(
            [target = std::move(target), selector, object = std::move(object)] { ((*target).*selector)(object); });
    }

    explicit NSInvocationOperation(std::function<void()> invocation) : invocation_(std::move(invocation)) {}

    void main() override;

private:
    std::function<void()> invocation_;
};

class NSOperationQueue : public NSObject {
public:
    static std::shared_ptr<NSOperationQueue> init() { return std::make_shared<NSOperationQueue>(); }

    NSOperationQueue();
    ~NSOperationQueue() override;

    void addOperation(std::shared_ptr<NSOperation> operation);
    /// Operations given and not yet finished, the running one included.
    size_t operationCount() const;

    /// Blocks until every queue, live or given up, has run all it was given. Not on a queue's
    /// own thread.
    static void waitUntilAllQueuesAreIdle();

    struct Worker; // the queue's thread and what it runs; shared with that thread

private:
    std::shared_ptr<Worker> worker_;
};
