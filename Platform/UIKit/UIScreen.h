#pragma once
// The phone's screen: 320 by 480 points, drawn at a scale factor, with a 20-point status bar.

#include "CoreGraphics/CGGeometry.h"

#include <memory>

class UIScreen {
public:
    static UIScreen* mainScreen();

    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    /// The screen less the status bar when the status bar shows.
    CGRect applicationFrame() const;
    /// Device pixels per point (2 by default; the host may choose 1 or 3).
    CGFloat scale() const { return scale_; }
    void setScale(CGFloat scale) { scale_ = scale; }

    static constexpr CGFloat statusBarHeight = 20;

private:
    CGFloat scale_ = 2;
};
