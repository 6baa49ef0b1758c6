#pragma once
// What the photo browser reads: a photo source (a loadable model that answers for its photos by
// position) and the photo items it holds.
//
// A source owns its items; an item refers back to its source without owning it, so the reference
// lapses when the source ends. The browser holds its source and the items it shows. Main thread
// only.

#include "CoreGraphics/CGGeometry.h"
#include "PhotoBrowser/LoadableModel.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

class PhotoSource;

/// The versions of a photo that an item can name a URL for. Any other number names none.
enum class PhotoVersion : int32_t { Large = 1, Medium = 2, Small = 3, Thumbnail = 4 };

class PhotoItem : public NSObject {
public:
    /// The index of an item that no source has placed yet.
    static constexpr int32_t unplacedIndex = std::numeric_limits<int32_t>::max();

    /// The URL of a version: the stored string itself, the same object on every call, or null
    /// when the item has none for that version. The browser compares these by identity.
    virtual const std::string* urlForVersion(PhotoVersion version) const = 0;

    /// The photo's size in pixels; it fixes the aspect ratio of the photo's page. The browser sets
    /// it from the first image it loads when the width is 0.
    virtual CGSize size() const = 0;
    virtual void setSize(CGSize size) = 0;

    /// Text shown on the photo's page; none shows none.
    virtual const std::optional<std::string>& caption() const = 0;

    /// The item's position in its source; unplacedIndex until a source places it.
    virtual int32_t index() const = 0;
    virtual void setIndex(int32_t index) = 0;

    /// The source that placed the item, while it lives; null before.
    virtual std::shared_ptr<PhotoSource> photoSource() const = 0;
    virtual void setPhotoSource(std::weak_ptr<PhotoSource> source) = 0;
};

class PhotoSource : public LoadableModel {
public:
    /// How many pages the browser shows, available or not.
    virtual int32_t numberOfPhotos() const = 0;
    /// The highest index that holds an available photo now; -1 when none does.
    virtual int32_t highestAvailableIndex() const = 0;
    /// The photo at index, or null when there is none there (yet).
    virtual std::shared_ptr<PhotoItem> photoAtIndex(int32_t index) const = 0;
    /// The title the browser shows for fewer than two photos.
    virtual const std::optional<std::string>& title() const = 0;
};
