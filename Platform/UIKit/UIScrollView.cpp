/*
 * Scrolls by moving the origin of its own bounds and zooms by scaling the one view its delegate
 * names. Drags go to scrollTo; pinches, double taps and setZoomScale lead to zoomTo, which itself
 * ends in scrollTo, where the offset is clamped to the content. An animated zoom is stored in
 * animation_ and carried on by stepAnimation; a new touch, a pinch or an unanimated zoom drops it.
 */
#include "UIKit/UIScrollView.h"

#include "Foundation/NSRunLoop.h"

#include <algorithm>

std::shared_ptr<UIScrollView> UIScrollView::initWithFrame(CGRect frame)
{
    auto scrollView = std::make_shared<UIScrollView>();
    scrollView->setFrame(frame);
    return scrollView;
}

UIScrollView::UIScrollView()
{
    // Content outside the bounds is scrolled away, not shown over the neighbours.
    setClipsToBounds(true);
}

void UIScrollView::setContentSize(CGSize size)
{
    contentSize_ = size;
    contentSizeAsSet_ = size;
    // The size counts as measured at the present zoom: a width of 640 set at zoom 2 becomes 320 at
    // zoom 1.
    contentSizeScale_ = zoomScale_;
    setNeedsDisplay();
}

// ---- Zooming ----

std::shared_ptr<UIView> UIScrollView::viewForZooming()
{
    auto delegate = delegate_.lock();
    return delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
}

CGFloat UIScrollView::clampedZoomScale(CGFloat scale) const
{
    return std::max(minimumZoomScale_, std::min(maximumZoomScale_, scale));
}

void UIScrollView::setZoomScale(CGFloat scale, bool animated)
{
    const CGPoint centre = CGPointMake(bounds().size.width / 2, bounds().size.height / 2);
    if (animated) {
        animateZoomTo(clampedZoomScale(scale), centre);
        return;
    }
    // Otherwise the next step of a running animation would replace this scale.
    animation_.reset();
    zoomTo(clampedZoomScale(scale), centre);
}

void UIScrollView::zoomTo(CGFloat scale, CGPoint anchor)
{
    auto view = viewForZooming();
    // Written this way round, the test turns away NaN as well as zero and negative scales.
    if (!view || !(scale > 0))
        return;
    const CGFloat ratio = scale / zoomScale_;
    // Read before the scale changes, since the frame changes with it.
    const CGPoint corner = view->frame().origin;
    view->setTransformScale(scale);
    const CGSize size = view->bounds().size;
    // Puts the centre half the scaled size from the old corner, so that the corner stays in place.
    view->setCenter(CGPointMake(corner.x + size.width * scale / 2, corner.y + size.height * scale / 2));
    zoomScale_ = scale;
    const CGFloat growth = scale / contentSizeScale_;
    contentSize_ = CGSizeMake(contentSizeAsSet_.width * growth, contentSizeAsSet_.height * growth);

    // The content point under the anchor moves away from the zooming view's corner by the ratio;
    // the offset follows it so that the point stays under the anchor.
    const CGPoint offset = contentOffset();
    // Zooming from 1 to 2 with the corner at 0, offset 10 and anchor 100 gives (10 + 100) * 2 -
    // 100 = 120: the point at 110 is now at 220, still 100 from the edge. contentSize_ must be
    // updated by now, as scrollTo clamps to it.
    scrollTo(CGPointMake((offset.x + anchor.x - corner.x) * ratio + corner.x - anchor.x,
        (offset.y + anchor.y - corner.y) * ratio + corner.y - anchor.y));
}

void UIScrollView::animateZoomTo(CGFloat scale, CGPoint anchor)
{
    if (!viewForZooming())
        return;
    // Starts from the scale reached so far, so a zoom begun during another continues without a
    // jump.
    animation_ = ZoomAnimation { zoomScale_, scale, anchor, NSRunLoop::mainRunLoop().now() };
    UIDisplay::requestAnimationFrames(self<UIView>());
}

bool UIScrollView::stepAnimation(double now)
{
    if (!animation_)
        return false;
    // A copy, because the reset below destroys the stored animation before its end scale and
    // anchor are used.
    const ZoomAnimation step = *animation_;
    const double t = std::clamp((now - step.start) / zoomAnimationSeconds, 0.0, 1.0);
    if (t >= 1) {
        animation_.reset();
        zoomTo(step.to, step.anchor);
        return false;
    }
    const double eased = 1 - (1 - t) * (1 - t);
    zoomTo(static_cast<CGFloat>(step.from + (step.to - step.from) * eased), step.anchor);
    return true;
}

// ---- Scrolling ----

void UIScrollView::scrollTo(CGPoint offset)
{
    const CGSize visible = bounds().size;
    // Content smaller than the bounds gives 0, which keeps the clamp range valid and the content
    // at the origin; content 640 wide in bounds of 320 scrolls from 0 to 320.
    const CGFloat maxX = std::max<CGFloat>(0, contentSize_.width - visible.width);
    const CGFloat maxY = std::max<CGFloat>(0, contentSize_.height - visible.height);
    CGRect box = bounds();
    box.origin = CGPointMake(std::clamp<CGFloat>(offset.x, 0, maxX), std::clamp<CGFloat>(offset.y, 0, maxY));
    setBounds(box);
}

// ---- Touches ----

void UIScrollView::touchesBegan(const UITouch&)
{
    // A finger on the content stops a zoom under way where it has got to.
    animation_.reset();
    dragged_ = false;
}

void UIScrollView::touchesMoved(const UITouch& touch)
{
    // Both locations are taken in today's bounds, so their difference is the finger's travel
    // whatever the offset is.
    const CGPoint now = touch.locationInView(this);
    const CGPoint before = touch.previousLocationInView(this);
    // A move without travel does not count as a drag, so a double tap can still zoom.
    if (now == before)
        return;
    dragged_ = true;
    const CGPoint offset = contentOffset();
    // Subtracted, because the content follows the finger: moving right lowers the offset.
    scrollTo(CGPointMake(offset.x - (now.x - before.x), offset.y - (now.y - before.y)));
}

void UIScrollView::touchesEnded(const UITouch& touch)
{
    if (touch.tapCount != 2 || dragged_)
        return;
    // Follows the rule of clampedZoomScale that the minimum wins, as animateZoomTo does not clamp
    // its target.
    const CGFloat largest = std::max(minimumZoomScale_, maximumZoomScale_);
    const CGFloat target = zoomScale_ < largest ? largest : minimumZoomScale_;
    const CGPoint at = touch.locationInView(this);
    const CGPoint offset = contentOffset();
    // Locations in this view include the offset; taking it off gives the anchor from the top left
    // of the bounds.
    animateZoomTo(target, CGPointMake(at.x - offset.x, at.y - offset.y));
}

void UIScrollView::touchesCancelled(const UITouch&)
{
    dragged_ = false;
}

bool UIScrollView::pinch(CGFloat scale, CGPoint locationInWindow)
{
    if (!viewForZooming())
        return UIView::pinch(scale, locationInWindow);
    animation_.reset();
    const CGPoint at = convertPointFromView(locationInWindow, nullptr);
    const CGPoint offset = contentOffset();
    // The pinch's scale multiplies the present zoom: 1.5 at zoom 2 asks for 3, before clamping.
    zoomTo(clampedZoomScale(zoomScale_ * scale), CGPointMake(at.x - offset.x, at.y - offset.y));
    return true;
}
