#pragma once
// The record of one geotagged photo: where it was taken, what its pin's callout says, and where
// the photo and its thumbnail are.
//
// The photo scan makes and fills a record on its own thread before it enters the scan's result;
// from then on the record is read only, on the main thread, after the result has been handed
// there through the main run loop, which orders the writes before the reads. So the string fields
// take no lock; size is still read and written as one unit under a lock, and photoId as one
// aligned 32-bit access.
//
// The map takes the record itself as its annotation: coordinate, title and subtitle come from
// the record, and a pin hands the same record back.

#include "CoreGraphics/CGGeometry.h"
#include "CoreLocation/CLLocation.h"
#include "MapKit/MKAnnotation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PhotoLocation;

/// The records of one scan, in folder order.
using PhotoLocationArray = std::vector<std::shared_ptr<PhotoLocation>>;

class PhotoLocation : public CLLocation, public MKAnnotation {
public:
    /// A record at the point (degrees, south and west negative), its own fields empty: no
    /// strings, size 0 by 0, photoId 0.
    static std::shared_ptr<PhotoLocation> initWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude);

    PhotoLocation(CLLocationDegrees latitude, CLLocationDegrees longitude);
    ~PhotoLocation() override;

    /// The point the record was made with.
    CLLocationCoordinate2D coordinate() const override { return CLLocation::coordinate(); }

    /// The photo's file name, as the picture folder lists it.
    const std::optional<std::string>& title() const override { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    /// The photo's EXIF date and time text exactly as stored (its NUL included); none when the
    /// photo has none.
    const std::optional<std::string>& subtitle() const override { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }

    /// The photo's full file path.
    const std::optional<std::string>& photoPath() const { return photoPath_; }
    void setPhotoPath(std::optional<std::string> photoPath) { photoPath_ = std::move(photoPath); }

    /// "documents://pictures/<name>": the photo, for the photo browser.
    const std::optional<std::string>& photoURL() const { return photoURL_; }
    void setPhotoURL(std::optional<std::string> photoURL) { photoURL_ = std::move(photoURL); }

    /// "documents://pictures/.MISC/<name with every JPG made THM>": the camera's thumbnail.
    const std::optional<std::string>& smallPhotoURL() const { return smallPhotoURL_; }
    void setSmallPhotoURL(std::optional<std::string> smallPhotoURL) { smallPhotoURL_ = std::move(smallPhotoURL); }

    /// The photo's width and height in pixels; both floats are copied as one unit.
    CGSize size() const;
    void setSize(CGSize size);

    /// The record's position in its scan's result.
    int32_t photoId() const { return photoId_.load(std::memory_order_relaxed); }
    void setPhotoId(int32_t photoId) { photoId_.store(photoId, std::memory_order_relaxed); }

private:
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
    std::optional<std::string> photoPath_;
    std::optional<std::string> photoURL_;
    std::optional<std::string> smallPhotoURL_;
    mutable std::mutex sizeLock_;
    CGSize size_;
    std::atomic<int32_t> photoId_ { 0 };
};
