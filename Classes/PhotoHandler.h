#pragma once
// The photo scan: walks the picture folder, reads each JPG photo's EXIF date and GPS position,
// and makes a PhotoLocation record of every photo that carries both hemisphere letters.
//
// The picture folder is "pictures" in the application's Documents folder. Whenever it cannot be
// listed, the handler makes it a symbolic link to the camera folder, so that the camera's photos
// (and their thumbnails in its ".MISC" subfolder) are read in place.
//
// A handler lives for one walk and is used by one thread at a time: the map screen makes one on
// its background queue, sets itself as the delegate and calls allPhotoLocations there, which also
// calls the delegate on that thread. The handler holds no lock and does not own its delegate.

#include "Foundation/NSObject.h"
#include "PhotoLocation.h"

#include <memory>
#include <string>
#include <vector>

/// What the photo scan tells the object that started it.
class PhotoHandlerDelegate {
public:
    virtual ~PhotoHandlerDelegate() = default;

    /// Whether this delegate takes progress reports; one that does overrides this to say so, and
    /// overrides pictureLoadingProgress. Asked before every report.
    virtual bool respondsToPictureLoadingProgress() const { return false; }

    /// The fraction of the picture folder's entries done, greater than 0 and at most 1: once after
    /// every entry, before the next is begun, on the walking thread.
    virtual void pictureLoadingProgress(float fraction) { (void)fraction; }
};

class PhotoHandler : public NSObject {
public:
    /// Entry names of the picture folder, in listing order.
    using NameList = std::vector<std::string>;

    /// The picture folder's names as getPhotoNames last listed them; none before the first
    /// listing and after a failed one.
    const std::shared_ptr<const NameList>& myPictures() const { return myPictures_; }
    void setMyPictures(std::shared_ptr<const NameList> myPictures) { myPictures_ = std::move(myPictures); }

    /// The receiver of progress reports; not owned.
    const std::weak_ptr<PhotoHandlerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<PhotoHandlerDelegate> delegate) { delegate_ = std::move(delegate); }

    /// Lists the picture folder into myPictures (none when it cannot be listed, even after the
    /// link attempt).
    void getPhotoNames();

    /// The picture folder's path. When the folder cannot be listed, first tries to make it a
    /// symbolic link to the camera folder, ignoring the outcome. Asking whether it can be listed
    /// opens the folder without reading it.
    std::string photoDirectory();

    /// The walk: one record per geotagged JPG photo among myPictures (listed first when it holds
    /// no names), in listing order, photoIds 0, 1, 2, ...; progress reported after every entry.
    /// Never none; empty when no photo qualifies. The handler keeps no reference to the result.
    std::shared_ptr<const PhotoLocationArray> allPhotoLocations();

    ~PhotoHandler() override;

private:
    /// The record of the photo at path, or none.
    std::shared_ptr<PhotoLocation> photoLocation(
        const std::string& name, const std::string& path, int32_t photoId) const;

    std::shared_ptr<const NameList> myPictures_;
    std::weak_ptr<PhotoHandlerDelegate> delegate_;
};
