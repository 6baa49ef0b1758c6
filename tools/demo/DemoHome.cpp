// orvelo-demo-home: writes a demo application home for Orvelo.
//
//   orvelo-demo-home <home>
//
// Makes <home>/Documents/pictures/ with twenty geotagged camera-style photos (IMG_0001.JPG ...)
// taken at places on every inhabited continent, and each one's thumbnail in pictures/.MISC/
// (IMG_0001.THM ...), as the phone's camera leaves them. Each photo is a painted landscape with
// the place's name drawn in, an EXIF date and time, a GPS position and an EXIF thumbnail. Prints
// one line per photo: "<file name> <latitude> <longitude> <place>".
//
// Photos of the same names are replaced; anything else in the folder is left alone. A pictures
// entry that is a link to nowhere (the application links it to the camera folder while it cannot
// be listed) is replaced by a folder.

#include "photowriter/PhotoWriter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace photowriter;

namespace {

struct Place {
    const char* name;
    const char* country;
    double latitude;
    double longitude;
    const char* dateTime;
};

// Spread over six continents, and within 243 degrees of longitude (New York to Queenstown), so
// that the whole spread is in sight at once on a phone-sized map, whose world is at least as tall
// as the map and so at most some 250 degrees wide. None is on the equator or the prime meridian,
// where a coordinate of exactly 0 would read as "not set" to the map's region.
const Place places[] = {
    { "Paris", "France", 48.8584, 2.2945, "2009:05:02 10:14:31" },
    { "Rome", "Italy", 41.8902, 12.4922, "2009:05:06 16:40:02" },
    { "Ljubljana", "Slovenia", 46.0512, 14.5061, "2009:05:11 09:03:55" },
    { "Reykjavik", "Iceland", 64.1417, -21.9266, "2009:06:21 23:58:12" },
    { "Giza", "Egypt", 29.9792, 31.1342, "2009:02:14 07:21:40" },
    { "Marrakesh", "Morocco", 31.6258, -7.9891, "2009:02:19 18:05:09" },
    { "Nairobi", "Kenya", -1.2864, 36.8172, "2009:03:01 12:30:00" },
    { "Cape Town", "South Africa", -33.9628, 18.4098, "2009:03:08 17:45:26" },
    { "Tokyo", "Japan", 35.6586, 139.7454, "2009:04:04 19:12:44" },
    { "Kathmandu", "Nepal", 27.7149, 85.2904, "2009:04:10 06:55:18" },
    { "Singapore", "Singapore", 1.2834, 103.8607, "2009:04:15 21:09:37" },
    { "Petra", "Jordan", 30.3285, 35.4444, "2009:02:25 08:47:03" },
    { "Sydney", "Australia", -33.8568, 151.2153, "2009:01:10 20:31:15" },
    { "Queenstown", "New Zealand", -45.0312, 168.6626, "2009:01:16 11:18:50" },
    { "New York", "United States", 40.6892, -74.0445, "2009:07:04 21:40:00" },
    { "Quebec", "Canada", 46.8123, -71.2145, "2009:07:11 07:02:29" },
    { "Rio de Janeiro", "Brazil", -22.9519, -43.2105, "2009:07:19 14:26:33" },
    { "Buenos Aires", "Argentina", -34.6037, -58.3816, "2009:08:02 10:59:47" },
    { "Cusco", "Peru", -13.5320, -71.9675, "2009:08:15 13:33:08" },
    { "Torres del Paine", "Chile", -50.9423, -73.4068, "2009:08:24 15:17:21" },
};

constexpr int photoWidth = 1600;
constexpr int photoHeight = 1200;
constexpr int thumbnailWidth = 160;
constexpr int thumbnailHeight = 120;

// A small deterministic generator: the same place always gets the same picture.
struct Random {
    uint32_t state;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 4294967296.0;
    }
    double between(double low, double high) { return low + (high - low) * next(); }
};

void setColour(cairo_t* cr, const double rgb[3], double shade = 1)
{
    cairo_set_source_rgb(cr, rgb[0] * shade, rgb[1] * shade, rgb[2] * shade);
}

void drawText(cairo_t* cr, const std::string& text, double pixels, bool bold, double x, double y)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(bold ? "DejaVu Sans Bold" : "DejaVu Sans");
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    // A soft shadow keeps the text readable on any sky.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_move_to(cr, x + pixels / 18, y + pixels / 18);
    pango_cairo_show_layout(cr, layout);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

std::string coordinates(const Place& place)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f° %c, %.4f° %c", std::fabs(place.latitude), place.latitude < 0 ? 'S' : 'N',
        std::fabs(place.longitude), place.longitude < 0 ? 'W' : 'E');
    return text;
}

// A landscape: a sky of the hour, a sun, ridges fading into the distance, a lake or a plain in
// front, and the place's name with its country, position and date.
void paintLandscape(cairo_t* cr, const Place& place, uint32_t seed)
{
    const double w = photoWidth, h = photoHeight;
    Random random { seed * 2654435761U + 1 };

    const int hour = std::atoi(place.dateTime + 11);
    const bool night = hour < 6 || hour >= 21;
    const bool dusk = !night && (hour < 8 || hour >= 18);
    double skyTop[3] = { 0.16, 0.42, 0.78 }, skyLow[3] = { 0.62, 0.80, 0.95 };
    if (dusk) {
        skyTop[0] = 0.30, skyTop[1] = 0.25, skyTop[2] = 0.55;
        skyLow[0] = 0.98, skyLow[1] = 0.62, skyLow[2] = 0.35;
    } else if (night) {
        skyTop[0] = 0.02, skyTop[1] = 0.04, skyTop[2] = 0.14;
        skyLow[0] = 0.10, skyLow[1] = 0.16, skyLow[2] = 0.34;
    }
    const double horizon = h * random.between(0.55, 0.68);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon);
    cairo_pattern_add_color_stop_rgb(sky, 0, skyTop[0], skyTop[1], skyTop[2]);
    cairo_pattern_add_color_stop_rgb(sky, 1, skyLow[0], skyLow[1], skyLow[2]);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    // The sun (or the moon).
    cairo_set_source_rgba(cr, 1, night ? 0.97 : 0.92, night ? 0.85 : 0.55, 0.95);
    cairo_arc(cr, random.between(0.15, 0.85) * w, random.between(0.12, 0.35) * h, night ? 45 : 70, 0, 2 * M_PI);
    cairo_fill(cr);

    // Ridges, far to near: higher and hazier far away (the sky's colour mixed in), darker in front.
    const double rock[3] = { random.between(0.20, 0.45), random.between(0.30, 0.55), random.between(0.20, 0.45) };
    const int ridges = 3;
    for (int r = 0; r < ridges; ++r) {
        const double base = horizon - h * (0.22 - 0.07 * r);
        double y = base - random.between(0, h * 0.1);
        cairo_move_to(cr, 0, h);
        for (int step = 0; step <= 24; ++step) {
            y = std::clamp(y + random.between(-h * 0.05, h * 0.05), base - h * 0.18, horizon);
            cairo_line_to(cr, w * step / 24, y);
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        const double haze = 0.6 - 0.3 * r, light = night ? 0.35 : dusk ? 0.8 : 1;
        double colour[3];
        for (int i = 0; i < 3; ++i)
            colour[i] = (rock[i] * (1 - haze) + skyLow[i] * haze) * light;
        setColour(cr, colour);
        cairo_fill(cr);
    }

    // The foreground: a lake reflecting the sky, or a plain.
    if (random.next() < 0.5) {
        cairo_pattern_t* lake = cairo_pattern_create_linear(0, horizon, 0, h);
        cairo_pattern_add_color_stop_rgb(lake, 0, skyLow[0] * 0.7, skyLow[1] * 0.75, skyLow[2] * 0.8);
        cairo_pattern_add_color_stop_rgb(lake, 1, skyTop[0] * 0.6, skyTop[1] * 0.6, skyTop[2] * 0.7);
        cairo_set_source(cr, lake);
    } else {
        const double plain[3] = { random.between(0.35, 0.6), random.between(0.45, 0.65), random.between(0.15, 0.3) };
        setColour(cr, plain, night ? 0.3 : 0.8);
    }
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_fill(cr);

    // The caption band.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_rectangle(cr, 0, h * 0.70, w, h * 0.25);
    cairo_fill(cr);
    drawText(cr, place.name, h * 0.11, true, w * 0.05, h * 0.715);
    std::string date = place.dateTime;
    date = date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2);
    drawText(cr, std::string(place.country) + "  ·  " + coordinates(place) + "  ·  " + date, h * 0.035, false,
        w * 0.055, h * 0.865);
}

Pixels pixelsOf(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    Pixels pixels;
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.rgb.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* out = pixels.rgb.data();
    for (int y = 0; y < pixels.height; ++y) {
        const auto* row
            = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t argb = row[x]; // opaque, so premultiplying changed nothing
            *out++ = static_cast<uint8_t>(argb >> 16);
            *out++ = static_cast<uint8_t>(argb >> 8);
            *out++ = static_cast<uint8_t>(argb);
        }
    }
    return pixels;
}

cairo_surface_t* scaled(cairo_surface_t* source, int width, int height)
{
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(small);
    cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(source),
        static_cast<double>(height) / cairo_image_surface_get_height(source));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return small;
}

void writeDemoHome(const fs::path& home)
{
    const fs::path pictures = home / "Documents" / "pictures";
    if (fs::is_symlink(fs::symlink_status(pictures)) && !fs::is_directory(pictures))
        fs::remove(pictures);
    fs::create_directories(pictures / ".MISC");

    int number = 0;
    for (const Place& place : places) {
        ++number;
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", number);
        const std::string photoName = name;
        // The camera's thumbnail name: every "JPG" of the photo's name becomes "THM".
        std::string thumbnailName = photoName;
        for (size_t at; (at = thumbnailName.find("JPG")) != std::string::npos;)
            thumbnailName.replace(at, 3, "THM");

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, photoWidth, photoHeight);
        cairo_t* cr = cairo_create(surface);
        paintLandscape(cr, place, static_cast<uint32_t>(number));
        cairo_destroy(cr);
        cairo_surface_t* small = scaled(surface, thumbnailWidth, thumbnailHeight);
        const std::vector<uint8_t> thumbnail = encodeJpeg(pixelsOf(small), 80);
        cairo_surface_destroy(small);

        // Both byte orders, as cameras of both kinds write them.
        ExifBuilder exif(number % 2 == 0 ? ByteOrder::Motorola : ByteOrder::Intel);
        exif.ascii(Directory::Image, ExifTag::Make, std::string("Orvelo Demo") + '\0')
            .dateTime(place.dateTime)
            .ascii(Directory::Exif, ExifTag::DateTimeOriginal, std::string(place.dateTime) + '\0')
            .gpsPosition(place.latitude, place.longitude)
            .thumbnail(thumbnail);
        writeFile((pictures / photoName).string(), encodeJpeg(pixelsOf(surface), 88, { { 0xE1, exif.app1() } }));
        writeFile((pictures / ".MISC" / thumbnailName).string(), thumbnail);
        cairo_surface_destroy(surface);

        std::printf("%s %.6f %.6f %s\n", photoName.c_str(), place.latitude, place.longitude, place.name);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvelo-demo-home <home>\n");
        return 2;
    }
    try {
        writeDemoHome(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvelo-demo-home: %s\n", error.what());
        return 1;
    }
    return 0;
}
