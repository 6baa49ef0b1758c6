#pragma once
// Objects that say when they go, for the tests of the order of a teardown: a Probe<T> is a T that
// writes its name to the teardown log that lives at the time, from its destructor.

#include <string>
#include <utility>
#include <vector>

/// The names of the probes that went while it lived, in the order they went. One lives at a time.
class TeardownLog {
public:
    TeardownLog();
    ~TeardownLog();
    TeardownLog(const TeardownLog&) = delete;
    TeardownLog& operator=(const TeardownLog&) = delete;

    const std::vector<std::string>& names() const { return names_; }

    /// Adds the name to the log that lives now; a test failure when none does.
    static void record(const std::string& name);

private:
    std::vector<std::string> names_;
};

/// A Base, made with the given arguments, that records its name when it goes.
template <class Base> class Probe : public Base {
public:
    template <class... Arguments>
    explicit Probe(std::string name, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...)
        , name_(std::move(name))
    {
    }
    ~Probe() override { TeardownLog::record(name_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    std::string name_;
};
