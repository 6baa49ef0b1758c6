/*
 * Converts between degrees and a spherical Mercator world one unit wide and high, with x running
 * east from 180° west and y running down from the northern limit.
 */
#include "MapKit/MKGeometry.h"

#include <algorithm>
#include <cmath>

double MKMapYForLatitude(CLLocationDegrees latitude)
{
    const double phi = std::clamp(latitude, -MKMercatorLatitudeLimit, MKMercatorLatitudeLimit) * M_PI / 180.0;
    return 0.5 - std::log(std::tan(M_PI / 4 + phi / 2)) / (2 * M_PI);
}

MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D coordinate)
{
    double x = (coordinate.longitude + 180.0) / 360.0;
    // Wraps into [0, 1): longitude 190° gives 1.028, then 0.028.
    x -= std::floor(x);
    return { x, MKMapYForLatitude(coordinate.latitude) };
}

CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint point)
{
    double x = point.x - std::floor(point.x);
    const double y = std::clamp(point.y, 0.0, 1.0);
    const double latitude = std::atan(std::sinh(M_PI * (1 - 2 * y))) * 180.0 / M_PI;
    return { latitude, x * 360.0 - 180.0 };
}
