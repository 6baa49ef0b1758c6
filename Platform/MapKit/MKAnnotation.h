#pragma once
// What the map asks of an annotation: where it stands, and the two texts of its callout.

#include "CoreLocation/CLLocation.h"

#include <optional>
#include <string>

class MKAnnotation {
public:
    virtual ~MKAnnotation() = default;
    virtual CLLocationCoordinate2D coordinate() const = 0;
    virtual const std::optional<std::string>& title() const = 0;
    virtual const std::optional<std::string>& subtitle() const = 0;
};
