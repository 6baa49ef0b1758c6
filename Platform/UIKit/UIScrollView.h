#pragma once
// A view that shows a larger content through its bounds, scrolls it with a drag and zooms it with
// a pinch or a double tap.
//
// The content is the scroll view's subviews; the content offset is the bounds' origin. Zooming
// acts on one view, the one the delegate names when asked (viewForZoomingInScrollView): that
// view's transformScale becomes the zoom scale, its top left corner stays where it is, and the
// content size grows or shrinks with it. The view is scaled as it is drawn; nothing is copied or
// resampled. Without a delegate or a view to zoom, the zoom scale stays as it is.
//
// The zoom scale is kept within minimumZoomScale and maximumZoomScale, the minimum winning when
// it lies above the maximum. Changing either bound does not change the zoom scale now; the next
// zoom honours them.
//
// The scroll view does not own its delegate. Main thread only.

#include "UIKit/UIView.h"

#include <memory>
#include <optional>

class UIScrollView;

/// What a scroll view asks of the object that runs it.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;

    /// The view that zooming scales; none (the default) means the content does not zoom. Asked
    /// at every zoom.
    virtual std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView)
    {
        (void)scrollView;
        return nullptr;
    }
};

class UIScrollView : public UIView {
public:
    static std::shared_ptr<UIScrollView> initWithFrame(CGRect frame);

    UIScrollView();

    // ---- Delegate ----
    std::weak_ptr<UIScrollViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- Scrolling ----
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    /// The point of the content at the top left of the bounds.
    CGPoint contentOffset() const { return bounds().origin; }

    // ---- Zooming ----
    CGFloat minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(CGFloat scale) { minimumZoomScale_ = scale; }
    CGFloat maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(CGFloat scale) { maximumZoomScale_ = scale; }
    /// The scale the zooming view is shown at now (during an animated zoom, the step reached).
    CGFloat zoomScale() const { return zoomScale_; }
    /// Zooms about the centre of the bounds to the scale, brought within the bounds of the zoom;
    /// when animated, over zoomAnimationSeconds on the run loop's clock.
    void setZoomScale(CGFloat scale, bool animated);

    static constexpr double zoomAnimationSeconds = 0.3;

    // ---- Touches ----
    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    /// A double tap that did not drag zooms in to the maximum about the tap, or back out to the
    /// minimum when already there; animated.
    void touchesEnded(const UITouch& touch) override;
    void touchesCancelled(const UITouch& touch) override;
    /// Zooms by the pinch's scale about its point; passed on when there is no view to zoom.
    bool pinch(CGFloat scale, CGPoint locationInWindow) override;

    bool stepAnimation(double now) override;

private:
    std::shared_ptr<UIView> viewForZooming();
    CGFloat clampedZoomScale(CGFloat scale) const;
    /// Scales the zooming view to the scale, keeping the content under anchor (a point in the
    /// bounds' size, from their top left) where it is on screen.
    void zoomTo(CGFloat scale, CGPoint anchor);
    void animateZoomTo(CGFloat scale, CGPoint anchor);
    /// Moves the bounds' origin, kept where the bounds stay within the content.
    void scrollTo(CGPoint offset);

    struct ZoomAnimation {
        CGFloat from;
        CGFloat to;
        CGPoint anchor;
        double start;
    };

    std::weak_ptr<UIScrollViewDelegate> delegate_;
    CGSize contentSize_;
    // The content size as last set and the zoom scale it was set at: the size at any other zoom
    // is worked out from these, so that many zooms do not pile up rounding errors.
    CGSize contentSizeAsSet_;
    CGFloat contentSizeScale_ = 1;
    CGFloat minimumZoomScale_ = 1;
    CGFloat maximumZoomScale_ = 1;
    CGFloat zoomScale_ = 1;
    std::optional<ZoomAnimation> animation_;
    bool dragged_ = false; // the touch under way has moved the content
};
