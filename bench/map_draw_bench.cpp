// The map screen's frame time with 1,000, 10,000 and 100,000 pins at scale 2, each beside the
// frame time of the same screen, at the same region, without pins, measured in the same run.
//
// The screen is the application's own: the map screen as the root of a navigation controller in a
// window, drawn by the off-screen host into 640 by 960 pixels. Its scan runs on an empty picture
// folder; the benchmark then gives the map its records and zooms to them as the end of a scan
// does (addAnnotations, then zoomiraj). Two corpora:
//   trips     photos taken around 25 cities of the world, a few kilometres round each: the zoom
//             shows most of the world, and the pins of one city land on a few device pixels
//   one area  photos spread evenly over a 4 by 6 degree area: the zoom shows just that area and
//             the pins cover the whole screen, the case where painting each pixel once helps least
// For each: the first frame after the pins arrive (the map asks its delegate for every view),
// still frames (the picture unchanged: the base map comes from its cache), and panning frames
// (a drag moves the picture a point a frame: the base map is drawn anew each time).
//
// Goals: 10,000 pins at most 8 ms a frame, 100,000 at most 16 ms: judged on a still frame with the
// pins, and on the pins' share of a panning frame (whose base map costs the same with or without).

#include "Display/OffscreenHost.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "MapKit/MKBaseMap.h"
#include "MyMapController.h"
#include "PhotoLocation.h"
#include "UIKit/UIKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ManualClock final : public NSClock {
public:
    double now() const override { return time; }
    double time = 1000;
};

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The map screen in a window, as the application delegate puts it there.
struct MapScreen {
    std::shared_ptr<MyMapController> controller = std::make_shared<MyMapController>();
    std::shared_ptr<UINavigationController> navigation = UINavigationController::initWithRootViewController(controller);
    std::shared_ptr<UIWindow> window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));

    MapScreen()
    {
        window->addSubview(navigation->view());
        window->makeKeyAndVisible();
        // The scan of the empty picture folder ends in a zoom, which hides the toolbar.
        auto& loop = NSRunLoop::mainRunLoop();
        while (!navigation->isToolbarHidden()) {
            loop.runOnce();
            loop.waitForPost(0.01);
        }
    }
};

struct Figures {
    double firstFrame = 0;
    double still = 0;
    double panning = 0;
};

// Still frames: the same picture drawn again; panning frames: one point of drag each.
Figures measure(OffscreenHost& host, ManualClock& clock, int stillFrames, int panFrames)
{
    Figures figures;
    std::vector<double> times;
    for (int i = 0; i < stillFrames; ++i) {
        UIDisplay::setNeedsDisplay();
        const auto start = std::chrono::steady_clock::now();
        host.draw();
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    figures.still = median(times);

    times.clear();
    CGPoint finger { 100, 250 };
    host.touch(UITouchPhase::Began, finger);
    finger.x += 6; // past the distance that makes a touch a drag
    host.touch(UITouchPhase::Moved, finger);
    for (int i = 0; i < panFrames; ++i) {
        finger.x += (i / 20) % 2 ? -1 : 1;
        host.touch(UITouchPhase::Moved, finger);
        clock.time += 1.0 / 60;
        const auto start = std::chrono::steady_clock::now();
        host.draw();
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    host.touch(UITouchPhase::Ended, finger);
    figures.panning = median(times);
    return figures;
}

std::shared_ptr<const PhotoLocationArray> tripsCorpus(size_t count, std::mt19937& random)
{
    static constexpr double cities[][2] = { { 45.81, 15.98 }, { 48.86, 2.35 }, { 51.51, -0.13 }, { 41.90, 12.50 },
        { 40.42, -3.70 }, { 52.52, 13.40 }, { 59.33, 18.07 }, { 55.76, 37.62 }, { 41.01, 28.98 }, { 30.04, 31.24 },
        { -33.92, 18.42 }, { -1.29, 36.82 }, { 25.20, 55.27 }, { 19.08, 72.88 }, { 13.76, 100.50 }, { 1.35, 103.82 },
        { 35.68, 139.69 }, { 37.57, 126.98 }, { 39.90, 116.40 }, { -33.87, 151.21 }, { -36.85, 174.76 },
        { 40.71, -74.01 }, { 37.77, -122.42 }, { 19.43, -99.13 }, { -22.91, -43.17 } };
    std::uniform_int_distribution<size_t> city(0, std::size(cities) - 1);
    std::normal_distribution<double> around(0, 0.05);
    auto records = std::make_shared<PhotoLocationArray>();
    records->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cities[city(random)];
        auto record = PhotoLocation::initWithLatitude(c[0] + around(random), c[1] + around(random));
        record->setTitle("IMG_" + std::to_string(i) + ".JPG");
        records->push_back(std::move(record));
    }
    return records;
}

std::shared_ptr<const PhotoLocationArray> areaCorpus(size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<double> latitude(42.5, 46.5), longitude(13.0, 19.0);
    auto records = std::make_shared<PhotoLocationArray>();
    records->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto record = PhotoLocation::initWithLatitude(latitude(random), longitude(random));
        record->setTitle("IMG_" + std::to_string(i) + ".JPG");
        records->push_back(std::move(record));
    }
    return records;
}

} // namespace

int main(int argc, char** argv)
{
    // Optional: one corpus ("trips" or "area") and one pin count, for a closer look; and a path
    // prefix: each case's picture with its pins, after the measured frames, goes to
    // <prefix>-<corpus>-<pins>.png, to be looked at or compared.
    const std::string onlyCorpus = argc > 1 ? argv[1] : "";
    const size_t onlyCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    const std::string picturePrefix = argc > 3 ? argv[3] : "";
    // The base map's data from the source tree, and an empty picture folder for the screen's scan.
    setenv("ORVELO_SOURCE_DIR", ORVELO_SOURCE_DIR, 0);
    const fs::path home = fs::temp_directory_path() / ("orvelo-map-bench-" + std::to_string(::getpid()));
    fs::create_directories(home / "Documents" / "pictures");
    setenv("ORVELO_HOME", home.c_str(), 1);

    auto clock = std::make_shared<ManualClock>();
    NSRunLoop::mainRunLoop().setClock(clock);
    {
        OffscreenHost host(2);
        // Both base map files read before anything is measured.
        {
            MapScreen warmUp;
            host.draw();
            while (!MKBaseMap::isComplete()) {
                NSRunLoop::mainRunLoop().runOnce();
                NSRunLoop::mainRunLoop().waitForPost(0.01);
            }
            host.draw();
        }

        std::printf("Map screen frame time at scale 2 (640 x 960 pixels), median of each run, in ms.\n");
        std::printf("'without' is the same screen at the same region with no pins; 'pins' = with - without.\n");
        std::printf("Goal: a still frame with the pins, and the pins' share of a panning frame (a panning frame\n"
                    "also draws the base map anew), within the time.\n\n");
        std::printf("%-9s %7s | %9s %9s %7s | %9s %9s %7s | %11s | %s\n", "corpus", "pins", "still:w/o", "with", "pins",
            "pan:w/o", "with", "pins", "first frame", "goal (still / pan)");
        std::mt19937 random(2009);
        for (const char* corpus : { "trips", "one area" }) {
            for (size_t count : { size_t { 1000 }, size_t { 10000 }, size_t { 100000 } }) {
                if ((!onlyCorpus.empty() && std::string(corpus).find(onlyCorpus) == std::string::npos)
                    || (onlyCount && count != onlyCount))
                    continue;
                auto records = std::string(corpus) == "trips" ? tripsCorpus(count, random) : areaCorpus(count, random);
                MapScreen screen;
                auto map = screen.controller->myMap();
                // The region the zoom gives these records, first without pins.
                map->setRegion(screen.controller->calculateRegionForAnnotations(*records), false);
                host.draw();
                const Figures without = measure(host, *clock, 60, 60);

                map->setRegion(screen.controller->calculateRegionForAnnotations(*records), false);
                host.draw();
                map->addAnnotations(*records);
                screen.controller->zoomiraj(records);
                clock->time += 1;
                UIDisplay::setNeedsDisplay();
                const auto start = std::chrono::steady_clock::now();
                host.draw();
                const double first = milliseconds(std::chrono::steady_clock::now() - start);
                const Figures with = measure(host, *clock, 60, 60);
                if (!picturePrefix.empty()) {
                    host.draw();
                    const std::string name = std::string(corpus) == "trips" ? "trips" : "area";
                    host.writePNG(picturePrefix + "-" + name + "-" + std::to_string(count) + ".png");
                }

                const double goal = count == 10000 ? 8 : count == 100000 ? 16 : 0;
                char verdict[64] = "";
                if (goal > 0) {
                    const double panPins = with.panning - without.panning;
                    std::snprintf(verdict, sizeof verdict, "%.0f ms: %s / %s", goal,
                        with.still <= goal ? "met" : "MISSED", panPins <= goal ? "met" : "MISSED");
                }
                std::printf("%-9s %7zu | %9.2f %9.2f %7.2f | %9.2f %9.2f %7.2f | %11.1f | %s\n", corpus, count,
                    without.still, with.still, with.still - without.still, without.panning, with.panning,
                    with.panning - without.panning, first, verdict);
            }
        }
    }
    NSRunLoop::mainRunLoop().setClock(nullptr);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
