// ctest-labels: window
// The real executable in a real window: under an X server of its own (Xvfb), Orvelo starts on a
// fresh demo home, walks it, logs the region and zooms; a screenshot of the screen must show a red
// pin at every photo's place as the region puts it, and no red elsewhere. Without a display it
// must say so on one line and fail.
//
// Needs the build's Orvelo.app and orvelo-demo-home (beside it), xvfb-run and imagemagick's import.

#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readText(const fs::path& path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

/// The exit status of a shell command.
int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh temporary folder, kept for a look when the test failed.
class TemporaryFolder {
public:
    ~TemporaryFolder()
    {
        if (::testing::Test::HasFailure())
            folder_.keep();
    }
    const fs::path& path() const { return folder_.path(); }

private:
    TempFolder folder_ { "orvelo-window" };
};

struct Paths {
    fs::path app, demoHome, capture;
};

Paths paths()
{
    const fs::path appDir = environment("ORVELO_APP_DIR");
    return { appDir / "Orvelo", appDir.parent_path() / "orvelo-demo-home",
        fs::path(environment("ORVELO_SOURCE_DIR")) / "tests" / "window" / "capture.sh" };
}

// ---- The demo home and the log ----

struct Place {
    std::string file;
    double latitude, longitude;
};

std::vector<Place> makeDemoHome(const fs::path& tool, const fs::path& home)
{
    const fs::path listing = home.parent_path() / "places.txt";
    EXPECT_EQ(run(quoted(tool) + " " + quoted(home) + " >" + quoted(listing)), 0);
    std::vector<Place> places;
    for (const auto& line : linesOf(readText(listing))) {
        std::istringstream fields(line);
        Place place;
        if (fields >> place.file >> place.latitude >> place.longitude)
            places.push_back(place);
    }
    return places;
}

struct Region {
    double lowestLatitude = 0, highestLatitude = 0;
    double centerLatitude = 0, centerLongitude = 0, latitudeDelta = 0, longitudeDelta = 0;
};

struct Log {
    std::vector<double> progress;
    std::optional<Region> region;
};

/// The numbers of a line that is exactly the format (whose last conversion is followed by %n).
template <class... Values> bool scanWhole(const std::string& line, const char* format, Values*... values)
{
    int end = -1;
    return std::sscanf(line.c_str(), format, values..., &end) == static_cast<int>(sizeof...(Values))
        && end == static_cast<int>(line.size());
}

Log readLog(const std::string& text)
{
    Log log;
    Region region;
    bool extremes = false;
    for (const auto& line : linesOf(text)) {
        double a = 0, b = 0, c = 0, d = 0;
        if (scanWhole(line, "Progress: %lf%n", &a)) {
            log.progress.push_back(a);
        } else if (scanWhole(line, "%lf, %lf%n", &a, &b)) {
            region.lowestLatitude = a;
            region.highestLatitude = b;
            extremes = true;
        } else if (extremes && scanWhole(line, "%lf, %lf, %lf, %lf%n", &a, &b, &c, &d)) {
            region.centerLatitude = a;
            region.centerLongitude = b;
            region.latitudeDelta = c;
            region.longitudeDelta = d;
            log.region = region;
        }
    }
    return log;
}

// ---- The screenshot ----

struct Screen {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool isRed(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const unsigned char* p
            = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        return p[0] >= 150 && p[1] <= 90 && p[2] <= 90 && p[0] - std::max(p[1], p[2]) >= 90;
    }
};

/// A binary PPM (P6, maxval 255), as import writes it.
Screen readPPM(const fs::path& path)
{
    Screen screen;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    auto field = [&file](int& value) {
        file >> std::ws;
        while (file.peek() == '#') {
            std::string comment;
            std::getline(file, comment);
            file >> std::ws;
        }
        file >> value;
    };
    file >> magic;
    field(screen.width);
    field(screen.height);
    field(maxval);
    file.get();
    if (magic != "P6" || maxval != 255 || screen.width <= 0 || screen.height <= 0)
        return {};
    screen.rgb.resize(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
    file.read(reinterpret_cast<char*>(screen.rgb.data()), static_cast<std::streamsize>(screen.rgb.size()));
    return file ? screen : Screen {};
}

// ---- Where the region puts a place ----

constexpr double degrees = M_PI / 180;

/// Spherical Mercator: the world in the unit square, y from 0 at the top to 1 at the bottom.
double mapY(double latitude)
{
    return 0.5 - std::log(std::tan(M_PI / 4 + latitude * degrees / 2)) / (2 * M_PI);
}

// The map view fills the application frame below the 20-point status bar (the navigation bar
// hidden, and the toolbar too once the map has zoomed).
constexpr double mapLeft = 0, mapTop = 20, mapWidth = 320, mapHeight = 460;

struct Camera {
    double centerX, centerY; // map point at the view's centre
    double pointsPerWorld;
};

/// The picture the map shows for a region: centred on the region's centre, at the closest zoom
/// that holds both of its ends in longitude and in latitude, and never past the world's top or
/// bottom edge.
Camera cameraFor(const Region& region)
{
    const double centerY = mapY(region.centerLatitude);
    const double north = mapY(region.centerLatitude + region.latitudeDelta / 2);
    const double south = mapY(region.centerLatitude - region.latitudeDelta / 2);
    const double halfHeight = std::max(centerY - north, south - centerY);
    const double pointsPerWorld = std::min(mapWidth / (region.longitudeDelta / 360), mapHeight / (2 * halfHeight));
    const double half = mapHeight / 2 / pointsPerWorld;
    return { (region.centerLongitude + 180) / 360, std::clamp(centerY, half, 1 - half), pointsPerWorld };
}

struct ScreenPoint {
    double x, y; // in device pixels
};

ScreenPoint project(const Camera& camera, double latitude, double longitude, double scale)
{
    const double x = mapLeft + mapWidth / 2 + ((longitude + 180) / 360 - camera.centerX) * camera.pointsPerWorld;
    const double y = mapTop + mapHeight / 2 + (mapY(latitude) - camera.centerY) * camera.pointsPerWorld;
    return { x * scale, y * scale };
}

// A pin stands on its tip: its red head (11 pixels across at the scale factor 2) is above the
// place, within this box of device pixels relative to the tip.
struct PinBox {
    int left = -14, right = 14, top = -56, bottom = -22;
};

} // namespace

TEST(Window, WithoutADisplayItSaysSoOnOneLineAndFails)
{
    const Paths p = paths();
    ASSERT_TRUE(fs::exists(p.app)) << p.app;
    TemporaryFolder folder;
    // With the X11 driver asked for by name, and with no driver named at all.
    for (const std::string driver : { "SDL_VIDEODRIVER=x11", "-u SDL_VIDEODRIVER" }) {
        const fs::path err = folder.path() / "stderr.txt";
        const int status = run("env -u DISPLAY -u WAYLAND_DISPLAY " + driver
            + " ORVELO_HOME=" + quoted(folder.path().string()) + " " + quoted(p.app) + " 2>" + quoted(err));
        EXPECT_NE(status, 0) << driver;
        const auto lines = linesOf(readText(err));
        ASSERT_EQ(lines.size(), 1u) << driver << ": " << readText(err);
        EXPECT_NE(lines[0].find("display"), std::string::npos) << lines[0];
    }
}

TEST(Window, ShowsThePinsWhereTheRegionPutsThemAndEndsCleanly)
{
    const Paths p = paths();
    ASSERT_TRUE(fs::exists(p.app)) << p.app;
    ASSERT_TRUE(fs::exists(p.demoHome)) << p.demoHome;
    ASSERT_EQ(run("command -v xvfb-run >/dev/null && command -v import >/dev/null"), 0)
        << "xvfb-run and import are needed (scripts/setup.sh installs them)";
    TemporaryFolder folder;
    const fs::path home = folder.path() / "home", out = folder.path() / "out";
    const auto places = makeDemoHome(p.demoHome, home);
    ASSERT_GE(places.size(), 10u);

    // A screen the size of the window at the default scale factor 2.
    ASSERT_EQ(run("xvfb-run -a -s '-screen 0 640x960x24' bash " + quoted(p.capture) + " " + quoted(p.app) + " "
                  + quoted(home) + " " + quoted(out)),
        0);

    // The walk's progress, once per entry (the photos, and the thumbnail folder), then the region.
    const std::string err = readText(out / "stderr.txt");
    const Log log = readLog(err);
    ASSERT_GE(log.progress.size(), places.size()) << err;
    EXPECT_DOUBLE_EQ(log.progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
    ASSERT_TRUE(log.region) << err;
    const Region& region = *log.region;
    double lowest = 90, highest = -90, west = 180, east = -180;
    for (const auto& place : places) {
        lowest = std::min(lowest, place.latitude);
        highest = std::max(highest, place.latitude);
        west = std::min(west, place.longitude);
        east = std::max(east, place.longitude);
    }
    EXPECT_NEAR(region.lowestLatitude, lowest, 1e-3);
    EXPECT_NEAR(region.highestLatitude, highest, 1e-3);
    EXPECT_NEAR(region.centerLatitude, (lowest + highest) / 2, 1e-3);
    EXPECT_NEAR(region.centerLongitude, (west + east) / 2, 1e-3);
    EXPECT_NEAR(region.latitudeDelta, highest - lowest, 1e-3);
    EXPECT_NEAR(region.longitudeDelta, east - west, 1e-3);

    // Closing ends the application cleanly.
    EXPECT_EQ(linesOf(readText(out / "status")), std::vector<std::string> { "0" }) << err;

    const Screen screen = readPPM(out / "screen.ppm");
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 960);

    // A red pin at every place; red nowhere but in the pins. The demo's places are spread so
    // that the map shows them all: its world is never less tall than the map, so a wider spread
    // would leave some out of sight.
    const Camera camera = cameraFor(region);
    ASSERT_GE(camera.pointsPerWorld, mapHeight) << "the demo's places no longer fit the map's widest view";
    const PinBox box;
    std::vector<ScreenPoint> tips;
    for (const auto& place : places) {
        const ScreenPoint tip = project(camera, place.latitude, place.longitude, 2);
        tips.push_back(tip);
        int red = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                red += screen.isRed(static_cast<int>(tip.x) + x, static_cast<int>(tip.y) + y);
        EXPECT_GE(red, 20) << place.file << " (" << place.latitude << ", " << place.longitude
                           << ") should have its pin at " << tip.x << ", " << tip.y;
    }
    int stray = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            if (!screen.isRed(x, y))
                continue;
            const bool inAPin = std::any_of(tips.begin(), tips.end(), [&](const ScreenPoint& tip) {
                const double dx = x - tip.x, dy = y - tip.y;
                return dx >= box.left && dx <= box.right && dy >= box.top && dy <= box.bottom;
            });
            stray += !inAPin;
        }
    EXPECT_LE(stray, 8) << "red pixels outside every pin";
}
