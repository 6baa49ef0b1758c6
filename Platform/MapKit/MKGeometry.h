#pragma once
// Regions on the globe, and the flat map they are shown on.
//
// A coordinate region is a centre and a span, all in degrees; it is a plain value. The map is
// drawn in the spherical Mercator projection: a map point places the whole world in the unit
// square, x from 0 at 180° west to 1 at 180° east, y from 0 at the top (about 85.05° north, where
// the square ends) to 1 at the bottom. Map points are doubles: at the closest zoom one point on
// the screen is a few billionths of the world.

#include "CoreLocation/CLLocation.h"

struct MKCoordinateSpan {
    CLLocationDegrees latitudeDelta = 0;
    CLLocationDegrees longitudeDelta = 0;
    friend bool operator==(const MKCoordinateSpan&, const MKCoordinateSpan&) = default;
};

struct MKCoordinateRegion {
    CLLocationCoordinate2D center;
    MKCoordinateSpan span;
    friend bool operator==(const MKCoordinateRegion&, const MKCoordinateRegion&) = default;
};

inline MKCoordinateSpan MKCoordinateSpanMake(CLLocationDegrees latitudeDelta, CLLocationDegrees longitudeDelta)
{
    return { latitudeDelta, longitudeDelta };
}

inline MKCoordinateRegion MKCoordinateRegionMake(CLLocationCoordinate2D center, MKCoordinateSpan span)
{
    return { center, span };
}

struct MKMapPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const MKMapPoint&, const MKMapPoint&) = default;
};

/// The latitude where the Mercator square ends, north and south.
inline constexpr CLLocationDegrees MKMercatorLatitudeLimit = 85.0511287798066;

/// The map point of a coordinate. Latitudes beyond the square's edge land on the edge; longitudes
/// wrap, so that 190° east is 170° west.
MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D coordinate);
/// The coordinate of a map point; x wraps around the world, y is clamped to the square.
CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint point);
/// The map y of a latitude alone (clamped to the square).
double MKMapYForLatitude(CLLocationDegrees latitude);
