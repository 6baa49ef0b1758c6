#pragma once
// The map framework.

#include "MapKit/MKAnnotation.h"
#include "MapKit/MKAnnotationView.h"
#include "MapKit/MKGeometry.h"
#include "MapKit/MKMapView.h"
