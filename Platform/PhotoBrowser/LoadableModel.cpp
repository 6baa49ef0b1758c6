#include "PhotoBrowser/LoadableModel.h"

#include "Foundation/NSRunLoop.h"

#include <algorithm>

LoadableModel::LoadableModel() = default;

// The observer list goes with the model; the observers themselves are not touched.
LoadableModel::~LoadableModel() = default;

LoadableModel::ObserverList& LoadableModel::observers()
{
    if (!observers_)
        observers_ = std::make_unique<ObserverList>();
    return *observers_;
}

void LoadableModel::removeObserver(const std::weak_ptr<NSObject>& observer)
{
    if (!observers_)
        return;
    // Compared by owner, not by the object: a lapsed reference still names the observer whose
    // destructor is asking.
    std::erase_if(*observers_, [&observer](const std::weak_ptr<NSObject>& entry) {
        return !entry.owner_before(observer) && !observer.owner_before(entry);
    });
}

void LoadableModel::load(int32_t, bool)
{
}

void LoadableModel::cancel()
{
}

bool LoadableModel::isLoading() const
{
    return false;
}

bool LoadableModel::isLoaded() const
{
    return false;
}

bool LoadableModel::isOutdated() const
{
    if (!loadedTime_ || !maximumAge_)
        return false;
    return NSRunLoop::mainRunLoop().now() - *loadedTime_ > *maximumAge_;
}
