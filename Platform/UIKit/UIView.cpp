/*
 * Passes unhandled touches along the responder chain, converts points between views, keeps the
 * view tree and paints it. Position is stored as a centre, bounds and a scale; the frame is
 * computed from them, and drawing, hit testing and conversion apply the same mapping. Changes to
 * the tree or to a view's look raise one flag for the whole screen, and the draw pass then lays
 * out and paints each visible view before its subviews, in array order. Hit testing walks that
 * array backwards, so the view painted last is asked first. The list of animating views keeps an
 * entry for as long as its step returns true.
 */
#include "UIKit/UIView.h"

#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

// ---- UIResponder ----

void UIResponder::touchesBegan(const UITouch& touch)
{
    // The touch is forwarded unchanged, so its view member still names the view that was hit,
    // whichever responder ends up handling it. At the end of the chain it is dropped.
    if (auto* next = nextResponder())
        next->touchesBegan(touch);
}

void UIResponder::touchesMoved(const UITouch& touch)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touch);
}

void UIResponder::touchesEnded(const UITouch& touch)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touch);
}

void UIResponder::touchesCancelled(const UITouch& touch)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touch);
}

bool UIResponder::pinch(CGFloat scale, CGPoint locationInWindow)
{
    if (auto* next = nextResponder())
        return next->pinch(scale, locationInWindow);
    // Reached only when the chain runs out with no override having taken the pinch.
    return false;
}

// The parameter decides the coordinates, not the touch's own view member; a null target gives the
// window location back.
CGPoint UITouch::locationInView(const UIView* target) const
{
    return target ? target->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}

CGPoint UITouch::previousLocationInView(const UIView* target) const
{
    return target ? target->convertPointFromView(previousLocationInWindow, nullptr) : previousLocationInWindow;
}

// ---- Geometry ----

UIView::~UIView()
{
    // A subview with another owner can outlive this view, so its back link is cleared here.
    for (auto& subview : subviews_)
        subview->superview_.reset();
}

CGRect UIView::frame() const
{
    const CGFloat width = bounds_.size.width * scale_;
    const CGFloat height = bounds_.size.height * scale_;
    return CGRectMake(center_.x - width / 2, center_.y - height / 2, width, height);
}

void UIView::setFrame(CGRect frame)
{
    // Bounds hold the unscaled size, so the frame's size is divided by the scale. At scale 2 a
    // frame of (10, 20, 200, 100) gives centre (110, 70) and bounds of 100 by 50, from which
    // frame() computes the same rectangle again. A scale of 0 counts as 1 to avoid dividing by
    // zero.
    const CGFloat scale = scale_ != 0 ? scale_ : 1;
    center_ = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
    const CGSize old = bounds_.size;
    bounds_.size = CGSizeMake(frame.size.width / scale, frame.size.height / scale);
    if (!(old == bounds_.size))
        setNeedsLayout();
    setNeedsDisplay();
}

void UIView::setBounds(CGRect bounds)
{
    const CGSize old = bounds_.size;
    bounds_ = bounds;
    // Only a new size asks for layout. Moving the bounds' origin, as scrolling does, shifts the
    // content without laying it out again.
    if (!(old == bounds_.size))
        setNeedsLayout();
    setNeedsDisplay();
}

void UIView::setCenter(CGPoint center)
{
    center_ = center;
    setNeedsDisplay();
}

void UIView::setTransformScale(CGFloat scale)
{
    // Centre and bounds stay as they are, so the frame grows about the centre: 50 by 50 bounds
    // centred on (100, 100) have the frame (50, 50, 100, 100) at scale 2.
    scale_ = scale;
    setNeedsDisplay();
}

namespace {

// Point in a superview's coordinates -> the view's bounds coordinates.
CGPoint intoView(const UIView& view, CGPoint point)
{
    const CGRect frame = view.frame();
    const CGFloat scale = view.transformScale() != 0 ? view.transformScale() : 1;
    return CGPointMake((point.x - frame.origin.x) / scale + view.bounds().origin.x,
                       (point.y - frame.origin.y) / scale + view.bounds().origin.y);
}

// Inverse of intoView for a nonzero scale: bounds coordinates to the superview's. With bounds
// origin (0, 100), scale 2 and frame origin (10, 20), the point (5, 110) becomes (20, 40).
CGPoint outOfView(const UIView& view, CGPoint point)
{
    const CGRect frame = view.frame();
    const CGFloat scale = view.transformScale();
    return CGPointMake((point.x - view.bounds().origin.x) * scale + frame.origin.x,
                       (point.y - view.bounds().origin.y) * scale + frame.origin.y);
}

} // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    // Up to the window's coordinates, then down into the other view.
    for (const UIView* v = this; v; v = v->superview_.lock().get()) {
        // Converting to an ancestor, or to the view itself, ends here without the trip through the
        // window.
        if (v == view)
            return point;
        if (!v->superview_.lock() && dynamic_cast<const UIWindow*>(v))
            break; // a window's frame is the screen: its own coordinates are the window's
        point = outOfView(*v, point);
    }
    // The climb did not meet the target, so the point goes down from window coordinates. Passing
    // null keeps the two conversion methods from calling each other endlessly.
    return view ? view->convertPointFromView(point, nullptr) : point;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    if (view)
        point = view->convertPointToView(point, nullptr);
    // The links only lead upwards, so the path is collected from this view to the top and then
    // applied in reverse, outermost view first. A window at the top is left out, matching the
    // climb in convertPointToView.
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v; v = v->superview_.lock().get()) {
        if (!v->superview_.lock() && dynamic_cast<const UIWindow*>(v))
            break;
        chain.push_back(v);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = intoView(**it, point);
    return point;
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    // Two opposite corners are enough, as the mapping only scales and shifts; min and fabs keep
    // the size from going negative.
    const CGPoint a = convertPointToView(rect.origin, view);
    const CGPoint b = convertPointToView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view);
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// ---- Hierarchy ----

void UIView::addSubview(const std::shared_ptr<UIView>& view)
{
    insertSubviewAtIndex(view, subviews_.size());
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index)
{
    if (!view || view.get() == this)
        return;
    auto keep = view;
    UIWindow* oldWindow = view->window();
    if (auto old = view->superview_.lock()) {
        std::erase(old->subviews_, view);
        if (old.get() == this)
            index = std::min(index, subviews_.size());
    }
    // Taking the view out of this same list shortens it, so the index is clamped again. Adding the
    // first of three subviews once more asks for index 3, finds two left and lands at 2, the
    // front.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
    // A move within one window sends no notice, and a move between windows sends one, after the
    // new link is in place.
    if (view->window() != oldWindow)
        view->notifyMovedToWindow();
    setNeedsDisplay();
}

void UIView::removeFromSuperview()
{
    auto parent = superview_.lock();
    if (!parent)
        return;
    // The parent's list may hold the last reference; this one keeps the view alive until the
    // method returns.
    auto keep = std::static_pointer_cast<UIView>(shared_from_this());
    // Must be read before the link is cut, because window() finds the window by climbing the
    // superviews.
    const bool wasInWindow = window() != nullptr;
    std::erase(parent->subviews_, keep);
    superview_.reset();
    if (wasInWindow)
        notifyMovedToWindow();
    setNeedsDisplay();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end())
        return;
    // The end of the array is the front: painted last, hit first.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    setNeedsDisplay();
}

UIWindow* UIView::window() const
{
    const UIView* top = this;
    while (auto parent = top->superview_.lock())
        top = parent.get();
    // A tree whose topmost view is not a window gives null.
    return const_cast<UIWindow*>(dynamic_cast<const UIWindow*>(top));
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* v = this; v; v = v->superview_.lock().get())
        if (v == view)
            return true;
    return false;
}

void UIView::notifyMovedToWindow()
{
    didMoveToWindow();
    // The view hears before its subviews. A callback may add or remove views, so the loop runs
    // over a copy, which also keeps the children alive.
    auto children = subviews_;
    for (auto& child : children)
        child->notifyMovedToWindow();
}

// ---- Appearance ----

void UIView::setHidden(bool hidden)
{
    hidden_ = hidden;
    setNeedsDisplay();
}

void UIView::setAlpha(CGFloat alpha)
{
    alpha_ = std::clamp<CGFloat>(alpha, 0, 1);
    setNeedsDisplay();
}

void UIView::setBackgroundColor(std::optional<UIColor> color)
{
    backgroundColor_ = color;
    setNeedsDisplay();
}

void UIView::setClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    setNeedsDisplay();
}

// ---- Drawing ----

void UIView::setNeedsDisplay() const
{
    UIDisplay::setNeedsDisplay();
}

void UIView::drawRect(CGContext&, CGRect) {}

void UIView::setNeedsLayout()
{
    needsLayout_ = true;
    setNeedsDisplay();
}

void UIView::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the call, so that a layout request made inside layoutSubviews survives
        // for the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
}

void UIView::drawLayer(CGContext& context)
{
    if (hidden_ || alpha_ <= 0)
        return;
    // Layout comes before frame() is read, so a size changed by it counts in this frame. A hidden
    // view returns earlier and keeps its layout request until it is shown.
    layoutIfNeeded();
    const CGRect box = frame();
    context.saveGState();
    context.setAlpha(alpha_);
    // The order matters: move to the frame's origin, scale, then take off the bounds' origin.
    // Bounds coordinates then land where outOfView puts them.
    context.translate(box.origin.x, box.origin.y);
    if (scale_ != 1)
        context.scale(scale_, scale_);
    context.translate(-bounds_.origin.x, -bounds_.origin.y);
    if (clipsToBounds_)
        context.clipToRect(bounds_);
    if (backgroundColor_ && backgroundColor_->color.alpha > 0) {
        context.setFillColor(backgroundColor_->color);
        context.fillRect(bounds_);
    }
    drawRect(context, bounds_);
    // A copy, so that a subview changing the tree while it draws does not upset the loop.
    auto children = subviews_;
    for (auto& child : children)
        child->drawLayer(context);
    context.restoreGState();
}

// ---- Touches ----

bool UIView::pointInside(CGPoint point) const
{
    return CGRectContainsPoint(bounds_, point);
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point)
{
    // A point outside the bounds rules out the subviews too, even where an unclipped one is drawn
    // beyond them.
    if (hidden_ || alpha_ <= 0.01f || !userInteractionEnabled_ || !pointInside(point))
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto hit = (*it)->hitTest(intoView(**it, point));
        if (hit)
            return hit;
    }
    return std::static_pointer_cast<UIView>(shared_from_this());
}

UIResponder* UIView::nextResponder() const
{
    // The controller comes between its view and the superview; its own nextResponder continues
    // from that superview.
    if (viewController_)
        return viewController_;
    return superview_.lock().get();
}

bool UIView::stepAnimation(double)
{
    return false;
}

// ---- The screen's need for display ----

namespace {

// Starts true so that the first frame gets drawn.
bool screenNeedsDisplay = true;
// Weak entries: being registered does not keep a view alive.
std::vector<std::weak_ptr<UIView>> animatingViews;

} // namespace

bool UIDisplay::needsDisplay()
{
    return screenNeedsDisplay || !animatingViews.empty();
}

void UIDisplay::setNeedsDisplay()
{
    screenNeedsDisplay = true;
}

void UIDisplay::didDisplay()
{
    screenNeedsDisplay = false;
}

void UIDisplay::requestAnimationFrames(const std::shared_ptr<UIView>& view)
{
    for (auto& entry : animatingViews)
        if (entry.lock() == view)
            return;
    animatingViews.push_back(view);
    screenNeedsDisplay = true;
}

bool UIDisplay::isAnimating()
{
    // Views destroyed in the middle of an animation are dropped here before the answer is given.
    std::erase_if(animatingViews, [](const std::weak_ptr<UIView>& view) { return view.expired(); });
    return !animatingViews.empty();
}

void UIDisplay::stepAnimations(double now)
{
    // The list is emptied first and rebuilt from the steps that return true, so a step may request
    // frames without disturbing this loop.
    auto views = animatingViews;
    animatingViews.clear();
    for (auto& entry : views) {
        auto view = entry.lock();
        if (view && view->stepAnimation(now))
            animatingViews.push_back(view);
    }
    // Set even when the last animation has just finished, so that its final state is drawn.
    screenNeedsDisplay = true;
}
