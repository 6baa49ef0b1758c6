#pragma once
// A host that draws the screen into an image instead of a window: for tests and benchmarks.
//
// It launches the application from a package like the desktop host, draws frames on request,
// and turns taps, drags and pinches given in screen points into the touches a window gets.
// The run loop is driven by the caller (a test moves its clock and runs the loop).

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UITouch.h"

#include <cstdint>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

class OffscreenHost {
public:
    explicit OffscreenHost(float scale = 2);
    ~OffscreenHost(); // ends the application (UIApplication::terminate)
    OffscreenHost(const OffscreenHost&) = delete;
    OffscreenHost& operator=(const OffscreenHost&) = delete;

    /// Launches the application from a package folder (Info.txt and the interface file).
    bool launch(const std::string& bundlePath);

    /// Steps animations and draws the key window with the status bar.
    void draw();
    /// The last frame, premultiplied ARGB32, (320 × scale) by (480 × scale) pixels.
    cairo_surface_t* surface() const { return surface_; }
    bool writePNG(const std::string& path) const;
    /// The colour of the last frame at a point, as 0xAARRGGBB (premultiplied).
    uint32_t pixelAt(CGPoint point) const;

    // ---- Input, in screen points ----
    void touch(UITouchPhase phase, CGPoint point, int tapCount = 1);
    void tap(CGPoint point);
    void doubleTap(CGPoint point);
    void drag(CGPoint from, CGPoint to, int steps = 8);
    void pinch(float scale, CGPoint point);

private:
    float scale_;
    cairo_surface_t* surface_ = nullptr;
    double lastTapTime_ = -1e9;
};
