/*
 * Turns the host's pointer input into touches for views and paints the whole screen. A touch is
 * hit tested once, when it begins; the view found is remembered weakly and gets the later phases
 * until the touch ends or is cancelled. A pinch is hit tested afresh each time. Drawing goes from
 * a black backdrop through the view tree to the status bar.
 */
#include "UIKit/UIWindow.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#include <ctime>

void UIWindow::makeKeyAndVisible()
{
    UIApplication::sharedApplication()->setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
    setHidden(false);
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::sendTouch(UITouchPhase phase, CGPoint location, int tapCount, double timestamp)
{
    UITouch touch;
    touch.phase = phase;
    touch.locationInWindow = location;
    // A new touch has no earlier point, so it reports no movement: both locations are the same.
    touch.previousLocationInWindow = phase == UITouchPhase::Began ? location : lastTouch_;
    touch.tapCount = tapCount;
    touch.timestamp = timestamp;
    // Recorded even when no view takes the touch.
    lastTouch_ = location;

    std::shared_ptr<UIView> target;
    if (phase == UITouchPhase::Began) {
        target = hitTest(location);
        touchView_ = target;
    } else {
        target = touchView_.lock();
    }
    // Nothing was hit, or the view has been destroyed since the touch began; the rest of the touch
    // is then dropped.
    if (!target)
        return;
    touch.view = target;
    switch (phase) {
    case UITouchPhase::Began:
        target->touchesBegan(touch);
        break;
    case UITouchPhase::Moved:
        target->touchesMoved(touch);
        break;
    case UITouchPhase::Ended:
        // Forgotten before the handler runs, so that a touch begun from inside it is not wiped
        // afterwards. The local target keeps the view alive meanwhile.
        touchView_.reset();
        target->touchesEnded(touch);
        break;
    case UITouchPhase::Cancelled:
        touchView_.reset();
        target->touchesCancelled(touch);
        break;
    }
}

void UIWindow::sendPinch(CGFloat scale, CGPoint location)
{
    if (auto target = hitTest(location))
        target->pinch(scale, location);
}

void UIWindow::drawScreen(CGContext& context)
{
    // Black shows wherever the views leave the screen uncovered.
    context.setFillColor(CGColor{0, 0, 0, 1});
    context.fillRect(UIScreen::mainScreen()->bounds());
    drawLayer(context);
    // Drawn last, to lie over the views.
    if (!UIApplication::sharedApplication()->isStatusBarHidden())
        drawStatusBar(context);
}

void UIWindow::drawStatusBar(CGContext& context) const
{
    const auto style = UIApplication::sharedApplication()->statusBarStyle();
    const CGRect bar = CGRectMake(0, 0, 320, UIScreen::statusBarHeight);
    const bool black = style != UIStatusBarStyle::Default;
    context.setFillColor(style == UIStatusBarStyle::BlackTranslucent ? CGColor{0, 0, 0, 0.5f}
                         : black                                      ? CGColor{0, 0, 0, 1}
                                                                      : CGColor{0.72f, 0.75f, 0.78f, 1});
    context.fillRect(bar);
    const CGColor ink = black ? CGColor{1, 1, 1, 1} : CGColor{0.1f, 0.1f, 0.1f, 1};
    context.setFillColor(ink);
    // Read at each draw, so the clock moves on only when a frame is drawn.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    context.drawText(clock, bar, CGFont{12, true}, CGTextAlignment::Center);
    context.drawText("Orvelo", CGRectMake(6, 0, 100, bar.size.height), CGFont{11, false});
    // The battery.
    context.setStrokeColor(ink);
    context.setLineWidth(1);
    // Half-point coordinates put the one-point line on whole points: the outline spans 291 to 314,
    // where the tip begins. The filling, 293 to 312, leaves a one-point gap inside it and has a
    // fixed width.
    context.strokeRect(CGRectMake(291.5f, 5.5f, 22, 9));
    context.fillRect(CGRectMake(314, 8, 2, 4));
    context.fillRect(CGRectMake(293, 7, 19, 6));
}
