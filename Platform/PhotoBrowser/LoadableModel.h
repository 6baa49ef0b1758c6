#pragma once
// The loadable-model base: content that is loaded on request, and the observers told about each
// load.
//
// A model keeps a list of observers that it does not own (weak references), made the first time
// observers() is asked for it and destroyed with the model. An observer registers by adding
// itself to observers() and leaves the list before it is destroyed.
//
// Notifications are separate small interfaces, so that an observer adopts only those it handles:
// notifyObservers delivers one to every observer in the list that adopts it, in list order, over
// a snapshot taken when the delivery begins (observers that join or leave during a delivery do not
// change who receives it), and skips the others.
//
//     class Screen : public UIViewController, public LoadFinishedObserver {
//         void loadFinished(LoadableModel& model) override { ... }
//     };
//     model->observers().push_back(screen->weakSelf());
//
// The base has nothing to load of its own: a model replaces load, cancel, isLoading and isLoaded.
// Main thread only; notifications are delivered synchronously, inside the call that sends them.

#include "Foundation/NSObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LoadableModel;

/// Why a load failed.
class LoadError : public NSObject {
public:
    explicit LoadError(std::string description)
        : description_(std::move(description))
    {
    }
    const std::string& localizedDescription() const { return description_; }

private:
    std::string description_;
};

/// Where a load may take its content from: bits of a load request, any combination.
struct CachePolicy {
    static constexpr int32_t Memory = 1;
    static constexpr int32_t Disk = 2;
    static constexpr int32_t Network = 4;
    static constexpr int32_t Any = Memory | Disk | Network;
};

/// Load started, with the model.
class LoadStartedObserver {
public:
    virtual ~LoadStartedObserver() = default;
    virtual void loadStarted(LoadableModel& model) = 0;
};

/// Load finished, with the model: its content is what the load gave.
class LoadFinishedObserver {
public:
    virtual ~LoadFinishedObserver() = default;
    virtual void loadFinished(LoadableModel& model) = 0;
};

/// Load failed, with the model and the error, which may be missing.
class LoadFailedObserver {
public:
    virtual ~LoadFailedObserver() = default;
    virtual void loadFailed(LoadableModel& model, const std::shared_ptr<LoadError>& error) = 0;
};

class LoadableModel : public NSObject {
public:
    using ObserverList = std::vector<std::weak_ptr<NSObject>>;

    LoadableModel();
    ~LoadableModel() override;

    /// The observer list, made on the first call. Registering is adding to it.
    ObserverList& observers();
    /// Takes the observer out of the list, if there is a list; works for an observer that is
    /// being destroyed (its reference has lapsed, but still names it).
    void removeObserver(const std::weak_ptr<NSObject>& observer);
    /// Whether the list has been made (no observer has registered before it is).
    bool hasObserverList() const { return static_cast<bool>(observers_); }

    // ---- Loading: a model replaces these ----
    /// Asks for a load from the sources the cache-policy bits allow; more asks for content beyond
    /// what is loaded.
    virtual void load(int32_t cachePolicy, bool more);
    virtual void cancel();
    virtual bool isLoading() const;
    virtual bool isLoaded() const;

    // ---- Age ----
    /// Whether the loaded content is older than the model's maximum age: false until a load time
    /// has been recorded, and for good without a maximum age.
    bool isOutdated() const;
    /// When the content was loaded, on the main run loop's clock; none until a model records one.
    const std::optional<double>& loadedTime() const { return loadedTime_; }
    void setLoadedTime(std::optional<double> time) { loadedTime_ = time; }
    /// How many seconds loaded content stays current; none (the default) keeps it current.
    const std::optional<double>& maximumAge() const { return maximumAge_; }
    void setMaximumAge(std::optional<double> seconds) { maximumAge_ = seconds; }

protected:
    /// Delivers a notification to every observer in the list that adopts its interface, in list
    /// order, over a snapshot of the list. Reads the list without making it: before the first
    /// registration the notification reaches nobody.
    template <class Observer, class... Parameters, class... Arguments>
    void notifyObservers(void (Observer::*notification)(Parameters...), Arguments&&... arguments)
    {
        if (!observers_)
            return;
        const ObserverList snapshot = *observers_;
        for (const auto& entry : snapshot) {
            const std::shared_ptr<NSObject> observer = entry.lock();
            if (auto* handler = dynamic_cast<Observer*>(observer.get()))
                (handler->*notification)(arguments...);
        }
    }

private:
    std::unique_ptr<ObserverList> observers_;
    std::optional<double> loadedTime_;
    std::optional<double> maximumAge_;
};
