#pragma once
// The one-photo source that the map screen opens the photo browser with, and its photo item.
//
// MockPhoto is one photo as the browser sees it: the URLs of its versions, its pixel size, a
// caption, its position in a source and that source. It stores what it is given and answers with
// it; the reference to its source does not own the source and lapses when the source ends.
//
// MockPhotoSource holds photo items back until a simulated load ends: a load request tells the
// observers that a load has started, drops the list that the browser reads and starts a one-shot
// timer of 2.0 seconds on the calling thread's run loop; when it fires, the held-back photos become
// that list, each is told its source and position, and the observers learn that the load has
// finished. While the timer is pending it holds the source, so a source whose browser has gone
// lives until its load has completed (unobserved) and is freed then. Main thread only.

#include "CoreGraphics/CGGeometry.h"
#include "PhotoBrowser/PhotoSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSTimer;

class MockPhoto : public PhotoItem {
public:
    static std::shared_ptr<MockPhoto> initWithURL(std::optional<std::string> url, std::optional<std::string> smallURL,
        CGSize size, std::optional<std::string> caption);
    /// The same with no caption.
    static std::shared_ptr<MockPhoto> initWithURL(
        std::optional<std::string> url, std::optional<std::string> smallURL, CGSize size);

    MockPhoto() = default;
    ~MockPhoto() override;

    /// 1 and 2: the large URL (the very same string for both); 3: the small URL; 4: the
    /// thumbnail URL (a copy of the small URL); any other version: none.
    const std::string* urlForVersion(PhotoVersion version) const override;

    const std::optional<std::string>& caption() const override { return caption_; }
    void setCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }
    int32_t index() const override { return index_; }
    void setIndex(int32_t index) override { index_ = index; }
    CGSize size() const override { return size_; }
    void setSize(CGSize size) override { size_ = size; }
    std::shared_ptr<PhotoSource> photoSource() const override { return photoSource_.lock(); }
    void setPhotoSource(std::weak_ptr<PhotoSource> source) override { photoSource_ = std::move(source); }

private:
    std::weak_ptr<PhotoSource> photoSource_;
    std::optional<std::string> thumbURL_;
    std::optional<std::string> smallURL_;
    std::optional<std::string> URL_;
    CGSize size_;
    int32_t index_ = unplacedIndex;
    std::optional<std::string> caption_;
};

class MockPhotoSource : public PhotoSource {
public:
    /// A list of photo items that its holders share; a null element stands for a photo that is
    /// not available.
    using PhotoList = std::shared_ptr<const std::vector<std::shared_ptr<PhotoItem>>>;

    /// Type flags: the photos wait for a load; the count leaves out the pending photos; every
    /// completed load fails.
    static constexpr int32_t typeWaitsForLoad = 1;
    static constexpr int32_t typeCountsOnlyAvailable = 2;
    static constexpr int32_t typeFailsLoads = 4;
    /// How long the simulated load takes.
    static constexpr double fakeLoadSeconds = 2.0;

    /// With photos2, photos are available at once and photos2 wait for the next load; without it,
    /// photos wait, or (type flag 1 clear) are made available by a load completed right here.
    static std::shared_ptr<MockPhotoSource> initWithType(
        int32_t type, std::optional<std::string> title, PhotoList photos, PhotoList photos2);
    /// Type 0, no title, no photos.
    static std::shared_ptr<MockPhotoSource> init();

    MockPhotoSource() = default;
    ~MockPhotoSource() override;

    // ---- The photo source ----
    int32_t numberOfPhotos() const override;
    int32_t highestAvailableIndex() const override;
    std::shared_ptr<PhotoItem> photoAtIndex(int32_t index) const override;
    const std::optional<std::string>& title() const override { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    // ---- Loading ----
    /// Starts the simulated load when the cache-policy bits allow the network; the load-more flag
    /// has no effect.
    void load(int32_t cachePolicy, bool more) override;
    /// Stops a pending load without a word to the observers.
    void cancel() override;
    bool isLoading() const override;
    bool isLoaded() const override { return photos_.has_value(); }

    /// The completion of a simulated load.
    void fakeLoadReady();

    // ---- State, for those who check it ----
    int32_t type() const { return type_; }
    /// The current list, none while a load has dropped it.
    const std::optional<std::vector<std::shared_ptr<PhotoItem>>>& photos() const { return photos_; }
    /// The photos held back until the next completed load.
    const PhotoList& pendingPhotos() const { return tempPhotos_; }

private:
    void numberPhotos();

    int32_t type_ = 0;
    std::optional<std::string> title_;
    std::optional<std::vector<std::shared_ptr<PhotoItem>>> photos_;
    PhotoList tempPhotos_;
    std::weak_ptr<NSTimer> fakeLoadTimer_; // the run loop holds the timer while it is scheduled
};
