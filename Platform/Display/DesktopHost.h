#pragma once
// The desktop window's host: UIApplicationMain (declared in UIKit/UIApplication.h) opens one SDL
// window titled "Orvelo", launches the application from the package beside the executable and
// runs the main run loop until the window is closed.
//
// Everything happens on the main thread: the run loop's posted calls and timers, the window's
// events and the drawing. Between turns the host sleeps in SDL's event wait, at most until the
// next timer is due; a call posted from another thread wakes it through an SDL user event. The
// screen is drawn by cairo into an ARGB32 image, uploaded as an ARGB8888 texture, and only when
// something changed or an animation runs (UIDisplay::needsDisplay), at most 60 frames a second.
//
// The platform's settings, read from the environment:
//   ORVELO_SCALE=1|2|3              the scale factor; otherwise 2, or 1 when 640 by 960 pixels
//                                   do not fit the display
//   ORVELO_EXIT_AFTER_FIRST_FRAME=1 for the start-up benchmark: once the first frame is on the
//                                   screen, prints "Orvelo: first frame at <seconds>" (the
//                                   system's monotonic clock) on standard error and ends the run
//
// The pieces below have no window of their own, so that they can be tested without a display.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UITouch.h"

#include <optional>

namespace DesktopHost {

/// The scale factor: the setting when it is "1", "2" or "3"; otherwise 2 when a 640 by 960 window
/// fits the display's usable area (or that area is unknown: 0 by 0), else 1.
int chooseScale(const char* setting, int usableWidth, int usableHeight);

/// Turns one pointer's presses, motion and releases into one touch at a time, in screen points.
/// A press within doubleTapInterval seconds of the last press and within doubleTapDistance points
/// of it counts one more tap (2 for a double tap); the count holds for the touch to its end.
class PointerTouches {
public:
    struct Touch {
        UITouchPhase phase;
        CGPoint point;
        int tapCount;
    };

    static constexpr double doubleTapInterval = 0.35;
    static constexpr CGFloat doubleTapDistance = 12;

    /// A press begins a touch; a press while one is down (a second button) gives nothing.
    std::optional<Touch> press(CGPoint point, double time);
    /// Motion moves the touch that is down; without one it gives nothing.
    std::optional<Touch> move(CGPoint point);
    std::optional<Touch> release(CGPoint point);
    /// Ends the touch that is down without a release (the window lost the pointer).
    std::optional<Touch> cancel();

    bool isDown() const { return down_; }

private:
    bool down_ = false;
    int tapCount_ = 0;
    double lastPressTime_ = 0;
    CGPoint lastPressPoint_;
    CGPoint current_;
};

} // namespace DesktopHost
