#pragma once
// A geographic point: latitude and longitude in degrees, north and east positive.

#include "Foundation/NSObject.h"

#include <memory>

using CLLocationDegrees = double;

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
    friend bool operator==(const CLLocationCoordinate2D&, const CLLocationCoordinate2D&) = default;
};

inline CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude, CLLocationDegrees longitude)
{
    return {latitude, longitude};
}

class CLLocation : public NSObject {
public:
    static std::shared_ptr<CLLocation> initWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude)
    {
        return std::make_shared<CLLocation>(latitude, longitude);
    }

    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude) : coordinate_{latitude, longitude} {}

    /// The point the location was made with; fixed for its whole life.
    CLLocationCoordinate2D coordinate() const { return coordinate_; }

private:
    const CLLocationCoordinate2D coordinate_;
};
