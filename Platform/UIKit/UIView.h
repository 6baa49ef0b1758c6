#pragma once
// Views: a tree of rectangles that draw themselves and answer touches.
//
// A view owns its subviews; a subview refers back to its superview weakly. Geometry follows the
// phone's: frame in the superview's coordinates, bounds in the view's own (the bounds' origin is
// what a scroll view moves), and a uniform scale (the zoom of a scroll view's content), so that
// frame = centre ± bounds.size × scale / 2.
//
// Setters change state and mark the screen as needing display; drawing happens in the host's
// draw pass, which calls drawLayer on the window. Main thread only.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITouch.h"

#include <memory>
#include <optional>
#include <vector>

class UIViewController;
class UIWindow;

class UIResponder : public NSObject {
public:
    /// Where an unhandled touch goes next: a controller's view hands it to its controller, a
    /// controller to its view's superview, any other view to its superview.
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const UITouch& touch);
    virtual void touchesMoved(const UITouch& touch);
    virtual void touchesEnded(const UITouch& touch);
    virtual void touchesCancelled(const UITouch& touch);
    /// A pinch by scale about a point in window coordinates; returns whether it was handled.
    virtual bool pinch(CGFloat scale, CGPoint locationInWindow);
};

class UIView : public UIResponder {
public:
    static std::shared_ptr<UIView> initWithFrame(CGRect frame)
    {
        auto view = std::make_shared<UIView>();
        view->setFrame(frame);
        return view;
    }

    UIView() = default;
    ~UIView() override;

    // ---- Geometry ----
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center);
    /// The uniform scale of the view's content about its centre (1 unless zoomed).
    CGFloat transformScale() const { return scale_; }
    void setTransformScale(CGFloat scale);

    CGPoint convertPointToView(CGPoint point, const UIView* view) const;   // null: the window
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const; // null: the window
    CGRect convertRectToView(CGRect rect, const UIView* view) const;

    // ---- Hierarchy ----
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    /// The window the view is in, or null.
    virtual UIWindow* window() const;
    bool isDescendantOfView(const UIView* view) const;

    // ---- Appearance ----
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // ---- Drawing ----
    /// Marks the screen as needing display.
    void setNeedsDisplay() const;
    /// Draws the view's own content in its bounds' coordinates (the background is drawn already).
    virtual void drawRect(CGContext& context, CGRect rect);
    /// Draws the view and its subviews; the context is in the superview's coordinates.
    void drawLayer(CGContext& context);
    /// Lays out subviews; called before every draw pass when the view asked for it.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();

    // ---- Touches ----
    /// The deepest visible, interactive view that contains the point, given in this view's own
    /// (bounds) coordinates; null when the point is outside.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const;
    UIResponder* nextResponder() const override;

    // ---- Animation ----
    /// One frame of an animation this view asked for (UIDisplay::requestAnimationFrames), at the
    /// run loop's time; return false when the animation is done.
    virtual bool stepAnimation(double now);

    // ---- Window membership ----
    /// Called when the view (or an ancestor) enters or leaves a window.
    virtual void didMoveToWindow() {}

private:
    friend class UIViewController;
    void notifyMovedToWindow();

    CGPoint center_;
    CGRect bounds_;
    CGFloat scale_ = 1;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
    UIViewController* viewController_ = nullptr; // the controller whose view this is, if any
    bool hidden_ = false;
    CGFloat alpha_ = 1;
    std::optional<UIColor> backgroundColor_;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
    int tag_ = 0;
};

/// The screen's need for a new frame, and the views that animate.
namespace UIDisplay {
/// Whether something changed since the last draw pass.
bool needsDisplay();
void setNeedsDisplay();
/// Called by the host when it has drawn a frame.
void didDisplay();
/// A view that animates asks for frames until its step answers false (the run loop's clock).
void requestAnimationFrames(const std::shared_ptr<UIView>& view);
bool isAnimating();
/// Runs every registered animation step for this frame.
void stepAnimations(double now);
} // namespace UIDisplay

