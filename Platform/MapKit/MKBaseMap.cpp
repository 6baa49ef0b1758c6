#include "MapKit/MKBaseMap.h"

#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"

#include <nlohmann/json.hpp>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

// ---- TopoJSON ----
//
// A topology holds its lines once, as "arcs"; polygons name the arcs of each ring by index, and
// an index i < 0 stands for arc ~i walked backwards. With a "transform", every arc is quantized and
// delta-encoded: its first position is an integer pair, each next one the difference from the one
// before, and a position is scale × quantized + translate, in degrees of longitude and latitude.

namespace {

using Json = nlohmann::json;
using Path = MKBaseMapData::Path;

MKMapPoint project(double longitude, double latitude)
{
    // Not wrapped: the rings that end at the antimeridian end at x = 0 or x = 1.
    return { (longitude + 180.0) / 360.0, MKMapYForLatitude(latitude) };
}

void computeBox(Path& path)
{
    path.min = { 1e300, 1e300 };
    path.max = { -1e300, -1e300 };
    for (const MKMapPoint& p : path.points) {
        path.min.x = std::min(path.min.x, p.x);
        path.min.y = std::min(path.min.y, p.y);
        path.max.x = std::max(path.max.x, p.x);
        path.max.y = std::max(path.max.y, p.y);
    }
}

bool isPosition(const Json& position)
{
    return position.is_array() && position.size() >= 2 && position[0].is_number() && position[1].is_number();
}

std::optional<std::vector<std::vector<MKMapPoint>>> decodeArcs(const Json& topology)
{
    const auto arcs = topology.find("arcs");
    if (arcs == topology.end() || !arcs->is_array())
        return std::nullopt;

    bool quantized = false;
    double scale[2] = { 1, 1 }, translate[2] = { 0, 0 };
    if (const auto transform = topology.find("transform"); transform != topology.end()) {
        const auto s = transform->find("scale"), t = transform->find("translate");
        if (!transform->is_object() || s == transform->end() || t == transform->end() || !isPosition(*s)
            || !isPosition(*t))
            return std::nullopt;
        quantized = true;
        scale[0] = (*s)[0].get<double>();
        scale[1] = (*s)[1].get<double>();
        translate[0] = (*t)[0].get<double>();
        translate[1] = (*t)[1].get<double>();
    }

    std::vector<std::vector<MKMapPoint>> result;
    result.reserve(arcs->size());
    for (const Json& arc : *arcs) {
        if (!arc.is_array())
            return std::nullopt;
        std::vector<MKMapPoint> points;
        points.reserve(arc.size());
        double x = 0, y = 0;
        for (const Json& position : arc) {
            if (!isPosition(position))
                return std::nullopt;
            if (quantized) {
                x += position[0].get<double>();
                y += position[1].get<double>();
                points.push_back(project(x * scale[0] + translate[0], y * scale[1] + translate[1]));
            } else {
                points.push_back(project(position[0].get<double>(), position[1].get<double>()));
            }
        }
        result.push_back(std::move(points));
    }
    return result;
}

std::optional<size_t> arcIndex(const Json& index, size_t arcCount, bool& reversed)
{
    if (!index.is_number_integer())
        return std::nullopt;
    const long long i = index.get<long long>();
    reversed = i < 0;
    const long long arc = reversed ? ~i : i;
    if (arc < 0 || static_cast<unsigned long long>(arc) >= arcCount)
        return std::nullopt;
    return static_cast<size_t>(arc);
}

// Calls ring(ringArcs) for every ring of every polygon in the geometry.
template <class F> void forEachRing(const Json& geometry, const F& ring)
{
    if (!geometry.is_object())
        return;
    const auto type = geometry.find("type");
    if (type == geometry.end() || !type->is_string())
        return;
    if (*type == "GeometryCollection") {
        if (const auto members = geometry.find("geometries"); members != geometry.end() && members->is_array())
            for (const Json& member : *members)
                forEachRing(member, ring);
        return;
    }
    const auto arcs = geometry.find("arcs");
    if (arcs == geometry.end() || !arcs->is_array())
        return;
    if (*type == "Polygon") {
        for (const Json& r : *arcs)
            ring(r);
    } else if (*type == "MultiPolygon") {
        for (const Json& polygon : *arcs)
            if (polygon.is_array())
                for (const Json& r : polygon)
                    ring(r);
    }
}

// Makes a line continuous across the antimeridian: a step of more than half the world is the
// line crossing it, so the rest of the line moves by a whole world width. Returns the number of
// widths the line's end has moved (a ring around a pole ends one width from where it began).
int unwrap(std::vector<MKMapPoint>& points)
{
    double shift = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double step = points[i].x + shift - points[i - 1].x;
        if (step > 0.5)
            shift -= 1;
        else if (step < -0.5)
            shift += 1;
        points[i].x += shift;
    }
    return static_cast<int>(shift);
}

// The ring's points: its arcs joined, the point where one ends and the next begins kept once.
std::optional<Path> ringPath(const Json& ringArcs, const std::vector<std::vector<MKMapPoint>>& arcs)
{
    if (!ringArcs.is_array())
        return std::nullopt;
    Path path;
    for (const Json& index : ringArcs) {
        bool reversed = false;
        const auto arc = arcIndex(index, arcs.size(), reversed);
        if (!arc)
            return std::nullopt;
        const auto& points = arcs[*arc];
        const size_t skip = path.points.empty() ? 0 : 1;
        if (reversed) {
            for (size_t i = points.size() - std::min(points.size(), skip); i-- > 0;)
                path.points.push_back(points[i]);
        } else {
            for (size_t i = skip; i < points.size(); ++i)
                path.points.push_back(points[i]);
        }
    }
    if (path.points.size() < 3)
        return std::nullopt;
    if (unwrap(path.points) != 0) {
        // A ring around a pole (Antarctica's coast): it closes along the edge of the map.
        double meanY = 0;
        for (const MKMapPoint& p : path.points)
            meanY += p.y;
        const double pole = meanY / static_cast<double>(path.points.size()) > 0.5 ? 1.0 : 0.0;
        const MKMapPoint start = path.points.front(), end = path.points.back();
        path.points.push_back({ end.x, pole });
        path.points.push_back({ start.x, pole });
    }
    computeBox(path);
    return path;
}

const Json* object(const Json& topology, const char* name)
{
    const auto objects = topology.find("objects");
    if (objects == topology.end() || !objects->is_object())
        return nullptr;
    const auto found = objects->find(name);
    return found == objects->end() ? nullptr : &*found;
}

} // namespace

std::shared_ptr<const MKBaseMapData> MKDecodeTopology(std::string_view text)
{
    const Json topology = Json::parse(text.begin(), text.end(), nullptr, false);
    if (topology.is_discarded() || !topology.is_object())
        return nullptr;
    const auto type = topology.find("type");
    if (type == topology.end() || *type != "Topology")
        return nullptr;
    const auto arcs = decodeArcs(topology);
    if (!arcs)
        return nullptr;

    auto data = std::make_shared<MKBaseMapData>();
    const Json* land = object(topology, "land");
    const Json* countries = object(topology, "countries");
    if (const Json* fill = land ? land : countries) {
        forEachRing(*fill, [&](const Json& ring) {
            if (auto path = ringPath(ring, *arcs))
                data->land.push_back(std::move(*path));
        });
    }

    // A border is an arc that two different countries use.
    if (countries && countries->is_object()) {
        const auto members = countries->find("geometries");
        if (members != countries->end() && members->is_array()) {
            constexpr size_t none = static_cast<size_t>(-1);
            std::vector<size_t> owner(arcs->size(), none);
            std::vector<bool> shared(arcs->size(), false);
            for (size_t country = 0; country < members->size(); ++country) {
                forEachRing((*members)[country], [&](const Json& ring) {
                    if (!ring.is_array())
                        return;
                    for (const Json& index : ring) {
                        bool reversed = false;
                        const auto arc = arcIndex(index, arcs->size(), reversed);
                        if (!arc)
                            continue;
                        if (owner[*arc] == none)
                            owner[*arc] = country;
                        else if (owner[*arc] != country)
                            shared[*arc] = true;
                    }
                });
            }
            for (size_t arc = 0; arc < arcs->size(); ++arc) {
                if (!shared[arc] || (*arcs)[arc].size() < 2)
                    continue;
                Path path;
                path.points = (*arcs)[arc];
                unwrap(path.points);
                computeBox(path);
                data->borders.push_back(std::move(path));
            }
        }
    }
    return data;
}

// ---- Loading ----

namespace {

constexpr const char* coarseFile = "countries-110m.json";
constexpr const char* detailedFile = "countries-50m.json";
// Past this world width the coarse data's corners show.
constexpr double detailedFromPointsPerWorld = 1500;

struct LoadState {
    bool looked = false;
    bool detailedPending = false;
    unsigned generation = 0;
    std::shared_ptr<const MKBaseMapData> coarse;
    std::shared_ptr<const MKBaseMapData> detailed;
};

LoadState& loadState()
{
    static LoadState state; // main thread only
    return state;
}

// Where the background reading leaves the detailed data. The main thread takes it from here the
// next time it asks for data: a call posted to it could be dropped at the application's end
// before it ran, and the data would be lost for the next launch in the same process.
struct Delivery {
    std::mutex mutex;
    unsigned requested = 0; // the generation whose data is awaited; earlier readings are dropped
    bool ready = false;
    std::shared_ptr<const MKBaseMapData> data;
};

Delivery& delivery()
{
    static Delivery* instance = new Delivery; // the reading thread may outlive static destructors
    return *instance;
}

void takeDelivery(LoadState& state)
{
    if (!state.detailedPending)
        return;
    Delivery& box = delivery();
    std::lock_guard lock(box.mutex);
    if (!box.ready || box.requested != state.generation)
        return;
    state.detailed = std::move(box.data);
    box.ready = false;
    state.detailedPending = false;
}

std::optional<std::string> findDataFile(const char* name)
{
    std::vector<std::filesystem::path> candidates;
    const std::string& bundle = UIApplication::sharedApplication()->bundlePath();
    if (!bundle.empty())
        candidates.push_back(std::filesystem::path(bundle) / "world-atlas" / name);
    if (const char* source = std::getenv("ORVELO_SOURCE_DIR"); source && *source)
        candidates.push_back(std::filesystem::path(source) / "third_party" / "node_modules" / "world-atlas" / name);
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    }
    return std::nullopt;
}

std::shared_ptr<const MKBaseMapData> readTopology(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::ostringstream text;
    text << file.rdbuf();
    return MKDecodeTopology(text.str());
}

} // namespace

std::shared_ptr<const MKBaseMapData> MKBaseMap::dataForZoom(double pointsPerWorld)
{
    LoadState& state = loadState();
    if (!state.looked) {
        state.looked = true;
        if (const auto coarse = findDataFile(coarseFile))
            state.coarse = readTopology(*coarse);
        if (const auto detailed = findDataFile(detailedFile)) {
            state.detailedPending = true;
            const unsigned generation = state.generation;
            {
                Delivery& box = delivery();
                std::lock_guard lock(box.mutex);
                box.requested = generation;
                box.ready = false;
                box.data.reset();
            }
            auto queue = NSOperationQueue::init();
            queue->addOperation(std::make_shared<NSInvocationOperation>([path = *detailed, generation] {
                std::shared_ptr<const MKBaseMapData> data = readTopology(path);
                {
                    Delivery& box = delivery();
                    std::lock_guard lock(box.mutex);
                    if (box.requested != generation)
                        return;
                    box.ready = true;
                    box.data = std::move(data);
                }
                // Wakes the host for a new frame, which takes the data.
                performOnMainThread([] { UIDisplay::setNeedsDisplay(); });
            }));
            // The queue is given up at once: its thread reads the file and ends.
        }
    }
    takeDelivery(state);
    if (state.detailed && (pointsPerWorld >= detailedFromPointsPerWorld || !state.coarse))
        return state.detailed;
    return state.coarse ? state.coarse : state.detailed;
}

void MKBaseMap::reload()
{
    LoadState& state = loadState();
    const unsigned generation = state.generation + 1;
    state = LoadState {};
    state.generation = generation;
}

bool MKBaseMap::isComplete()
{
    LoadState& state = loadState();
    takeDelivery(state);
    return !state.detailedPending;
}

// ---- Drawing ----

namespace {

using MKBaseMap::Colour;

constexpr Colour borderColour { 0.70, 0.66, 0.62 };
constexpr Colour graticuleColour { 1.0, 1.0, 1.0 };

void setColour(cairo_t* cr, Colour colour, double alpha = 1)
{
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, alpha);
}

// The picture's box in points, and a wider one that paths are cut to: cairo's fixed-point
// coordinates overflow at a few million pixels, and a country at the closest zoom is larger.
struct Frame {
    MKMapPoint center;
    double pointsPerWorld;
    double width, height;
    double tolerance; // points closer than this to the last one drawn are left out
    double guard; // how far beyond the box the cut lies
    double scale; // device pixels per point

    /// The middle of the device pixel a coordinate falls in: where a one-pixel line is sharp.
    double snap(double v) const { return (std::floor(v * scale) + 0.5) / scale; }

    double toX(double mapX, int copy) const { return (mapX + copy - center.x) * pointsPerWorld + width / 2; }
    double toY(double mapY) const { return (mapY - center.y) * pointsPerWorld + height / 2; }
};

struct ScreenPoint {
    double x, y;
};

// Sutherland-Hodgman against one edge of the guard box.
template <class Inside, class Cross>
void clipEdge(
    std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& scratch, const Inside& inside, const Cross& cross)
{
    scratch.clear();
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const ScreenPoint& a = ring[(i + n - 1) % n];
        const ScreenPoint& b = ring[i];
        const bool ina = inside(a), inb = inside(b);
        if (inb) {
            if (!ina)
                scratch.push_back(cross(a, b));
            scratch.push_back(b);
        } else if (ina) {
            scratch.push_back(cross(a, b));
        }
    }
    ring.swap(scratch);
}

void clipRing(
    std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& scratch, double x0, double y0, double x1, double y1)
{
    auto atX = [](double x) {
        return [x](const ScreenPoint& a, const ScreenPoint& b) {
            return ScreenPoint { x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) };
        };
    };
    auto atY = [](double y) {
        return [y](const ScreenPoint& a, const ScreenPoint& b) {
            return ScreenPoint { a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y };
        };
    };
    clipEdge(
        ring, scratch, [x0](const ScreenPoint& p) { return p.x >= x0; }, atX(x0));
    clipEdge(
        ring, scratch, [x1](const ScreenPoint& p) { return p.x <= x1; }, atX(x1));
    clipEdge(
        ring, scratch, [y0](const ScreenPoint& p) { return p.y >= y0; }, atY(y0));
    clipEdge(
        ring, scratch, [y1](const ScreenPoint& p) { return p.y <= y1; }, atY(y1));
}

// The copies of the world (shifted by whole widths) that a box in map x may show.
std::pair<int, int> copiesFor(const Frame& frame, const MKBaseMapData::Path& path)
{
    const double left = frame.center.x - frame.width / 2 / frame.pointsPerWorld;
    const double right = frame.center.x + frame.width / 2 / frame.pointsPerWorld;
    return { static_cast<int>(std::floor(left - path.max.x)), static_cast<int>(std::ceil(right - path.min.x)) };
}

bool boxInSight(const Frame& frame, const MKBaseMapData::Path& path, int copy)
{
    const double x0 = frame.toX(path.min.x, copy), x1 = frame.toX(path.max.x, copy);
    const double y0 = frame.toY(path.min.y), y1 = frame.toY(path.max.y);
    if (x1 < 0 || x0 > frame.width || y1 < 0 || y0 > frame.height)
        return false;
    // Smaller than a device pixel: nothing to see.
    return x1 - x0 >= frame.tolerance || y1 - y0 >= frame.tolerance;
}

void addRings(cairo_t* cr, const Frame& frame, const std::vector<MKBaseMapData::Path>& rings)
{
    std::vector<ScreenPoint> ring, scratch;
    const double x0 = -frame.guard, y0 = -frame.guard;
    const double x1 = frame.width + frame.guard, y1 = frame.height + frame.guard;
    for (const auto& path : rings) {
        const auto [first, last] = copiesFor(frame, path);
        for (int copy = first; copy <= last; ++copy) {
            if (!boxInSight(frame, path, copy))
                continue;
            ring.clear();
            ScreenPoint previous { 1e300, 1e300 };
            for (const MKMapPoint& p : path.points) {
                const ScreenPoint s { frame.toX(p.x, copy), frame.toY(p.y) };
                if (std::fabs(s.x - previous.x) < frame.tolerance && std::fabs(s.y - previous.y) < frame.tolerance)
                    continue;
                ring.push_back(s);
                previous = s;
            }
            const bool needsCut = frame.toX(path.min.x, copy) < x0 || frame.toX(path.max.x, copy) > x1
                || frame.toY(path.min.y) < y0 || frame.toY(path.max.y) > y1;
            if (needsCut)
                clipRing(ring, scratch, x0, y0, x1, y1);
            if (ring.size() < 3)
                continue;
            cairo_move_to(cr, ring[0].x, ring[0].y);
            for (size_t i = 1; i < ring.size(); ++i)
                cairo_line_to(cr, ring[i].x, ring[i].y);
            cairo_close_path(cr);
        }
    }
}

// Liang-Barsky: the part of a segment inside the guard box, if any.
bool clipSegment(ScreenPoint& a, ScreenPoint& b, double x0, double y0, double x1, double y1)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { a.x - x0, x1 - a.x, a.y - y0, y1 - a.y };
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const ScreenPoint start { a.x + t0 * dx, a.y + t0 * dy }, end { a.x + t1 * dx, a.y + t1 * dy };
    a = start;
    b = end;
    return true;
}

void addLines(cairo_t* cr, const Frame& frame, const std::vector<MKBaseMapData::Path>& lines)
{
    const double x0 = -frame.guard, y0 = -frame.guard;
    const double x1 = frame.width + frame.guard, y1 = frame.height + frame.guard;
    for (const auto& path : lines) {
        const auto [first, last] = copiesFor(frame, path);
        for (int copy = first; copy <= last; ++copy) {
            if (!boxInSight(frame, path, copy))
                continue;
            const bool needsCut = frame.toX(path.min.x, copy) < x0 || frame.toX(path.max.x, copy) > x1
                || frame.toY(path.min.y) < y0 || frame.toY(path.max.y) > y1;
            std::optional<ScreenPoint> pen; // where the line drawn so far ends
            auto segment = [&](ScreenPoint a, ScreenPoint b) {
                if (needsCut && !clipSegment(a, b, x0, y0, x1, y1)) {
                    pen.reset();
                    return;
                }
                if (!pen || pen->x != a.x || pen->y != a.y)
                    cairo_move_to(cr, a.x, a.y);
                cairo_line_to(cr, b.x, b.y);
                pen = b;
            };
            ScreenPoint previous { frame.toX(path.points[0].x, copy), frame.toY(path.points[0].y) };
            for (size_t i = 1; i < path.points.size(); ++i) {
                const ScreenPoint s { frame.toX(path.points[i].x, copy), frame.toY(path.points[i].y) };
                const bool lastPoint = i + 1 == path.points.size();
                if (!lastPoint && std::fabs(s.x - previous.x) < frame.tolerance
                    && std::fabs(s.y - previous.y) < frame.tolerance)
                    continue;
                segment(previous, s);
                previous = s;
            }
        }
    }
}

// Lines every so many degrees, chosen so that they stand at least 48 points apart.
double graticuleStep(double pointsPerWorld)
{
    static constexpr double steps[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30 };
    const double degreesPerPoint = 360.0 / pointsPerWorld;
    for (double step : steps)
        if (step / degreesPerPoint >= 48)
            return step;
    return 30;
}

void addGraticule(cairo_t* cr, const Frame& frame)
{
    const double step = graticuleStep(frame.pointsPerWorld);
    const double half = frame.width / 2 / frame.pointsPerWorld;
    const double westmost = (frame.center.x - half) * 360 - 180, eastmost = (frame.center.x + half) * 360 - 180;
    for (double lon = std::ceil(westmost / step) * step; lon <= eastmost; lon += step) {
        const double x = frame.snap(frame.toX((lon + 180) / 360, 0));
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, frame.height);
    }
    const double top = frame.center.y - frame.height / 2 / frame.pointsPerWorld;
    const double bottom = frame.center.y + frame.height / 2 / frame.pointsPerWorld;
    const double northmost = MKCoordinateForMapPoint({ 0, top }).latitude;
    const double southmost = MKCoordinateForMapPoint({ 0, bottom }).latitude;
    for (double lat = std::ceil(southmost / step) * step; lat <= northmost; lat += step) {
        if (std::fabs(lat) > 85)
            continue;
        const double y = frame.snap(frame.toY(MKMapYForLatitude(lat)));
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, frame.width, y);
    }
}

} // namespace

void MKBaseMap::draw(cairo_t* cr, const MKBaseMapData* data, MKMapPoint center, double pointsPerWorld, double width,
    double height, double deviceScale)
{
    if (width <= 0 || height <= 0 || !(pointsPerWorld > 0))
        return;
    const double scale = deviceScale > 0 ? deviceScale : 1;
    const Frame frame { center, pointsPerWorld, width, height, 0.5 / scale, 16, scale };

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    setColour(cr, oceanColour);
    cairo_paint(cr);

    if (data) {
        cairo_new_path(cr);
        addRings(cr, frame, data->land);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        setColour(cr, landColour);
        // The coast is where land meets ocean, without a line of its own: stroking every
        // coastline would cost three times the fill.
        cairo_fill(cr);

        cairo_new_path(cr);
        addLines(cr, frame, data->borders);
        cairo_set_line_width(cr, 0.75);
        setColour(cr, borderColour);
        cairo_stroke(cr);
    }

    cairo_new_path(cr);
    addGraticule(cr, frame);
    cairo_set_line_width(cr, 1 / scale);
    setColour(cr, graticuleColour, 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);
}
