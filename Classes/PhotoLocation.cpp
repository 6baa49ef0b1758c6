#include "PhotoLocation.h"

std::shared_ptr<PhotoLocation> PhotoLocation::initWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude)
{
    return std::make_shared<PhotoLocation>(latitude, longitude);
}

PhotoLocation::PhotoLocation(CLLocationDegrees latitude, CLLocationDegrees longitude)
    : CLLocation(latitude, longitude)
{
}

PhotoLocation::~PhotoLocation()
{
    // The record lets go of its texts in this order; the location's own teardown follows.
    smallPhotoURL_.reset();
    photoURL_.reset();
    title_.reset();
    subtitle_.reset();
    photoPath_.reset();
}

CGSize PhotoLocation::size() const
{
    std::lock_guard lock(sizeLock_);
    return size_;
}

void PhotoLocation::setSize(CGSize size)
{
    std::lock_guard lock(sizeLock_);
    size_ = size;
}
