#pragma once
// Touches, as the host makes them from pointer input.
//
// One touch at a time (a pointer): a press begins it, drags move it, the release ends it. A
// press soon after and near the last one counts up tapCount (2 for a double tap). A pinch is
// delivered separately, as a scale about a point (the wheel, or a touchpad's pinch).

#include "CoreGraphics/CGGeometry.h"

#include <memory>

class UIView;

enum class UITouchPhase { Began, Moved, Ended, Cancelled };

struct UITouch {
    UITouchPhase phase = UITouchPhase::Began;
    CGPoint locationInWindow;
    CGPoint previousLocationInWindow;
    int tapCount = 1;
    double timestamp = 0;
    /// The view the touch began in; it receives the touch to its end.
    std::weak_ptr<UIView> view;

    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
};
