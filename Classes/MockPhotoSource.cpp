/*
 * Serves photos out of memory, with a timer playing the part of the network. A source keeps two
 * lists: photos_, which the index and count methods read, and tempPhotos_, which waits. load drops
 * the first and schedules fakeLoadReady, which merges the second into it, renumbers the items and
 * notifies the observers. cancel breaks that chain before the merge. The weak timer reference is
 * the only record that a load is pending.
 */
#include "MockPhotoSource.h"

#include "Foundation/NSTimer.h"

// ---- MockPhoto ----

std::shared_ptr<MockPhoto> MockPhoto::initWithURL(std::optional<std::string> url, std::optional<std::string> smallURL,
    CGSize size, std::optional<std::string> caption)
{
    auto photo = std::make_shared<MockPhoto>();
    photo->photoSource_.reset();
    photo->URL_ = std::move(url);
    // Copied here because the thumbnail line below moves the string away; the two must stay in
    // this order.
    photo->smallURL_ = smallURL;
    photo->thumbURL_ = std::move(smallURL);
    photo->size_ = size;
    photo->caption_ = std::move(caption);
    photo->index_ = unplacedIndex;
    return photo;
}

std::shared_ptr<MockPhoto> MockPhoto::initWithURL(
    std::optional<std::string> url, std::optional<std::string> smallURL, CGSize size)
{
    return initWithURL(std::move(url), std::move(smallURL), size, std::nullopt);
}

MockPhoto::~MockPhoto()
{
    URL_.reset();
    smallURL_.reset();
    thumbURL_.reset();
    caption_.reset();
    // The source is not the item's to touch.
}

const std::string* MockPhoto::urlForVersion(PhotoVersion version) const
{
    // Takes the optional by reference, since the pointer returned points into the photo's own
    // field. It holds only while the photo lives and that URL is unchanged.
    auto stored = [](const std::optional<std::string>& url) { return url ? &*url : nullptr; };
    switch (version) {
    case PhotoVersion::Large:
    case PhotoVersion::Medium:
        return stored(URL_);
    case PhotoVersion::Small:
        return stored(smallURL_);
    case PhotoVersion::Thumbnail:
        return stored(thumbURL_);
    }
    return nullptr;
}

// ---- MockPhotoSource ----

std::shared_ptr<MockPhotoSource> MockPhotoSource::initWithType(
    int32_t type, std::optional<std::string> title, PhotoList photos, PhotoList photos2)
{
    auto source = std::make_shared<MockPhotoSource>();
    source->type_ = type;
    source->title_ = std::move(title);
    // Noted before photos2 is moved from, because the test near the end needs the answer after the
    // pointer has been emptied.
    const bool secondList = static_cast<bool>(photos2);
    if (secondList) {
        if (photos)
            source->photos_ = *photos;
        source->tempPhotos_ = std::move(photos2);
    } else {
        source->photos_.emplace();
        source->tempPhotos_ = std::move(photos);
    }
    source->fakeLoadTimer_.reset();
    source->numberPhotos();
    if (!(type & typeWaitsForLoad) && !secondList)
        source->fakeLoadReady(); // nobody can have registered yet: the notification reaches nobody
    return source;
}

std::shared_ptr<MockPhotoSource> MockPhotoSource::init()
{
    return initWithType(0, std::nullopt, nullptr, nullptr);
}

MockPhotoSource::~MockPhotoSource()
{
    if (auto timer = fakeLoadTimer_.lock())
        timer->invalidate();
    photos_.reset();
    tempPhotos_.reset();
    title_.reset();
    // Then the model's own teardown destroys the observer list.
}

// Each photo item learns its source and its position; the unavailable ones hold their places.
void MockPhotoSource::numberPhotos()
{
    if (!photos_)
        return;
    // Weak, because the source owns its items and a strong reference back would keep both alive
    // for good.
    const auto self = weakSelf<PhotoSource>();
    for (size_t i = 0; i < photos_->size(); ++i) {
        // A list of photo, null, photo gets the indexes 0 and 2. An item placed in two sources
        // belongs to the one that numbered it last.
        if (const auto& photo = (*photos_)[i]) {
            photo->setPhotoSource(self);
            photo->setIndex(static_cast<int32_t>(i));
        }
    }
}

int32_t MockPhotoSource::numberOfPhotos() const
{
    // With 3 photos in the list and 2 held back the count is 5, or 3 when typeCountsOnlyAvailable
    // is set.
    size_t count = photos_ ? photos_->size() : 0;
    if (tempPhotos_ && !(type_ & typeCountsOnlyAvailable))
        count += tempPhotos_->size();
    return static_cast<int32_t>(count);
}

int32_t MockPhotoSource::highestAvailableIndex() const
{
    // An empty or dropped list gives -1, even while numberOfPhotos still counts photos held back.
    return static_cast<int32_t>(photos_ ? photos_->size() : 0) - 1;
}

std::shared_ptr<PhotoItem> MockPhotoSource::photoAtIndex(int32_t index) const
{
    const size_t length = photos_ ? photos_->size() : 0;
    // The unsigned cast covers negative indexes too: -1 becomes 4294967295 and fails the length
    // test. Null can also mean an unavailable photo within range.
    if (static_cast<uint32_t>(index) >= length)
        return nullptr;
    return (*photos_)[static_cast<uint32_t>(index)];
}

void MockPhotoSource::load(int32_t cachePolicy, bool)
{
    if (!(cachePolicy & CachePolicy::Network))
        return;
    // Taken before the observers run, so the source outlives this call even if one of them drops
    // the last outside reference.
    auto target = self<MockPhotoSource>();
    notifyObservers(&LoadStartedObserver::loadStarted, *this);
    photos_.reset();
    // A request while a load is pending starts it over, so that the timer field names the one
    // pending load.
    if (auto pending = fakeLoadTimer_.lock())
        pending->invalidate();
    fakeLoadTimer_ = NSTimer::scheduledTimerWithTimeInterval(
        fakeLoadSeconds, std::move(target), &MockPhotoSource::fakeLoadReady, nullptr, false);
}

void MockPhotoSource::cancel()
{
    // The timer may hold the last reference to this source.
    const auto keep = self<MockPhotoSource>();
    if (auto timer = fakeLoadTimer_.lock())
        timer->invalidate();
    // Makes isLoading answer false at once, whoever still holds the timer. The held-back photos
    // stay, so a later load can deliver them.
    fakeLoadTimer_.reset();
}

bool MockPhotoSource::isLoading() const
{
    return !fakeLoadTimer_.expired();
}

void MockPhotoSource::fakeLoadReady()
{
    // Cleared first, so observers called below find isLoading false although the timer may still
    // be firing.
    fakeLoadTimer_.reset();
    if (type_ & typeFailsLoads) {
        // The error passed is null. Both lists stay as they are, so the photos held back remain
        // for another load.
        notifyObservers(&LoadFailedObserver::loadFailed, *this, std::shared_ptr<LoadError>());
        return;
    }
    // Nulls are dropped from the current list but kept from the held-back one: a, null, b merged
    // with null, c gives a, b, null, c, and c gets index 3.
    std::vector<std::shared_ptr<PhotoItem>> photos;
    if (photos_)
        for (const auto& photo : *photos_)
            if (photo)
                photos.push_back(photo);
    if (tempPhotos_)
        photos.insert(photos.end(), tempPhotos_->begin(), tempPhotos_->end());
    tempPhotos_.reset();
    photos_ = std::move(photos);
    numberPhotos();
    notifyObservers(&LoadFinishedObserver::loadFinished, *this);
}
