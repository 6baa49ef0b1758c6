#pragma once
// The offline base map: land and country borders from Natural Earth, drawn as vectors in the
// spherical Mercator projection, over a quiet ocean with a graticule.
//
// The data comes from the world-atlas package's TopoJSON files, which the application package
// carries in its "world-atlas" folder (a build tree's tests find them in the source tree's
// third_party folder through $ORVELO_SOURCE_DIR). The coarse file (1:110 million) is read on the
// main thread the first time a map is drawn; the detailed one (1:50 million), which is seven times
// larger, is read on a background queue meanwhile and handed to the main thread when ready. Until
// then, and for the whole run when no file is found, the map shows what it has: the coarse land,
// or plain ocean with the graticule.
//
// The decoded data is immutable and shared by every map view. Loading and drawing happen on the
// main thread; only the detailed file's reading runs elsewhere, on data no other thread sees.

#include "MapKit/MKGeometry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

/// Land and borders in map points (x not wrapped: a ring that touches 180° east ends at x = 1).
struct MKBaseMapData {
    struct Path {
        std::vector<MKMapPoint> points;
        MKMapPoint min; // the bounding box
        MKMapPoint max;
    };
    /// Closed rings, outer rings and holes alike: they are filled even-odd.
    std::vector<Path> land;
    /// Open lines where two countries meet.
    std::vector<Path> borders;
};

/// Decodes a TopoJSON topology: the quantized, delta-encoded arcs, the rings of the "land" object
/// (or, without one, of the "countries" object), and as borders the arcs that two different
/// geometries of "countries" share. None when the text is not such a topology.
std::shared_ptr<const MKBaseMapData> MKDecodeTopology(std::string_view json);

namespace MKBaseMap {

/// The data to draw a world this many points wide with: the detailed data when it is loaded and
/// the world is large enough to need it, else the coarse data; none without data files. The first
/// call reads the coarse file and starts the detailed file's reading.
std::shared_ptr<const MKBaseMapData> dataForZoom(double pointsPerWorld);

/// Forgets the loaded data and where it was looked for, so that the next map drawn looks again
/// (tests change the package or the source folder between cases).
void reload();

/// Whether the detailed data has arrived (or there is none to wait for).
bool isComplete();

/// Draws ocean, land, borders and graticule into a box of size points at the cairo context's
/// origin, showing the map point center at the box's centre with the world pointsPerWorld wide.
/// deviceScale is the device pixels per point, for the detail the drawing keeps.
void draw(cairo_t* cairo, const MKBaseMapData* data, MKMapPoint center, double pointsPerWorld, double width,
    double height, double deviceScale);

/// The colours, for tests that read the picture: straight RGB in 0..1.
struct Colour {
    double red, green, blue;
};
inline constexpr Colour oceanColour { 0.66, 0.78, 0.87 };
inline constexpr Colour landColour { 0.94, 0.93, 0.88 };

} // namespace MKBaseMap
