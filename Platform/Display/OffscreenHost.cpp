/*
 * Runs the application against a cairo image that the constructor creates and the destructor
 * frees. Drawing fills that image, and pixelAt and writePNG read whatever the last draw left
 * there. Input goes straight to the key window, stamped with the main run loop's time, and is
 * dropped when there is no key window.
 */
#include "Display/OffscreenHost.h"

#include "Display/ScreenFrame.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <cairo.h>
#include <cmath>

OffscreenHost::OffscreenHost(float scale) : scale_(scale)
{
    UIScreen::mainScreen()->setScale(scale);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(320 * scale)),
                                          static_cast<int>(std::lround(480 * scale)));
}

OffscreenHost::~OffscreenHost()
{
    // The application ends while the image still exists; the surface goes last.
    UIApplication::terminate();
    cairo_surface_destroy(surface_);
}

bool OffscreenHost::launch(const std::string& bundlePath)
{
    return UIApplication::sharedApplication()->launchWithBundle(bundlePath);
}

void OffscreenHost::draw()
{
    DisplayDrawFrame(surface_, scale_, NSRunLoop::mainRunLoop().now());
}

bool OffscreenHost::writePNG(const std::string& path) const
{
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

uint32_t OffscreenHost::pixelAt(CGPoint point) const
{
    // Points become pixels by truncation: at scale 2, (10.5, 20) reads pixel (21, 40).
    const int x = static_cast<int>(point.x * scale_), y = static_cast<int>(point.y * scale_);
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) || y >= cairo_image_surface_get_height(surface_))
        return 0;
    // The stride is in bytes and may exceed width times 4, so the row is found before the cast to
    // 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

void OffscreenHost::touch(UITouchPhase phase, CGPoint point, int tapCount)
{
    if (auto window = UIApplication::sharedApplication()->keyWindow())
        window->sendTouch(phase, point, tapCount, NSRunLoop::mainRunLoop().now());
}

void OffscreenHost::tap(CGPoint point)
{
    touch(UITouchPhase::Began, point, 1);
    touch(UITouchPhase::Ended, point, 1);
}

void OffscreenHost::doubleTap(CGPoint point)
{
    touch(UITouchPhase::Began, point, 1);
    touch(UITouchPhase::Ended, point, 1);
    // The second press carries tap count 2 explicitly; no timing is measured here.
    touch(UITouchPhase::Began, point, 2);
    touch(UITouchPhase::Ended, point, 2);
}

void OffscreenHost::drag(CGPoint from, CGPoint to, int steps)
{
    touch(UITouchPhase::Began, from, 1);
    for (int i = 1; i <= steps; ++i) {
        // With 8 steps t runs from 0.125 to 1, so the last move lands on the end point; 0 steps
        // sends no moves.
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        touch(UITouchPhase::Moved, CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), 1);
    }
    touch(UITouchPhase::Ended, to, 1);
}

void OffscreenHost::pinch(float scale, CGPoint point)
{
    if (auto window = UIApplication::sharedApplication()->keyWindow())
        window->sendPinch(scale, point);
}
