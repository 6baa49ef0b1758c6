#pragma once
// The window: the root of the views on the screen. It hands touches to the views they hit and
// draws the screen, status bar included.

#include "UIKit/UIView.h"

#include <memory>

class UIWindow : public UIView {
public:
    static std::shared_ptr<UIWindow> initWithFrame(CGRect frame)
    {
        auto window = std::make_shared<UIWindow>();
        window->setFrame(frame);
        return window;
    }

    /// Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    UIWindow* window() const override { return const_cast<UIWindow*>(this); }

    // ---- What the host calls ----
    /// A touch at a point in window (screen) coordinates. The view hit when the touch began gets
    /// the touch to its end.
    void sendTouch(UITouchPhase phase, CGPoint location, int tapCount, double timestamp);
    /// A pinch by scale about a point; the hit view or the first of its responders that handles it.
    void sendPinch(CGFloat scale, CGPoint location);
    /// Draws the whole screen in points (the host has scaled the context to device pixels).
    void drawScreen(CGContext& context);

private:
    void drawStatusBar(CGContext& context) const;

    std::weak_ptr<UIView> touchView_;
    CGPoint lastTouch_;
};
