#include "PhotoBrowser/PhotoBrowserController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSTimer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

#include <cmath>
#include <cstdlib>

namespace {

// Space between neighbouring pages while they slide.
constexpr CGFloat kPageGap = 20;
// A touch that moves farther than this is a drag, not a tap.
constexpr CGFloat kTapSlop = 8;
// A drag past this share of the screen's width turns the page.
constexpr CGFloat kTurnShare = 0.25f;

} // namespace

// ---- The paging view ----

// Holds the pages and turns the touches on them into the browser's gestures: a tap, a double
// tap, a drag that pages (or pans a zoomed page) and a pinch.
class PhotoBrowserController::PagingView : public UIView {
public:
    explicit PagingView(std::weak_ptr<PhotoBrowserController> owner)
        : owner_(std::move(owner))
    {
        setClipsToBounds(true);
    }

    // The pages' parts do not take touches: the whole area is the paging view's.
    std::shared_ptr<UIView> hitTest(CGPoint point) override
    {
        if (isHidden() || !isUserInteractionEnabled() || !pointInside(point))
            return nullptr;
        return std::static_pointer_cast<UIView>(shared_from_this());
    }

    void layoutSubviews() override
    {
        if (auto owner = owner_.lock())
            owner->layoutPages();
    }

    void touchesBegan(const UITouch& touch) override
    {
        start_ = last_ = touch.locationInView(this);
        dragging_ = false;
        if (touch.tapCount >= 2)
            if (auto owner = owner_.lock())
                owner->cancelSingleTap();
    }

    void touchesMoved(const UITouch& touch) override
    {
        const CGPoint point = touch.locationInView(this);
        if (!dragging_ && std::hypot(point.x - start_.x, point.y - start_.y) > kTapSlop)
            dragging_ = true;
        if (dragging_)
            if (auto owner = owner_.lock())
                owner->dragBy(point.x - last_.x, point.y - last_.y);
        last_ = point;
    }

    void touchesEnded(const UITouch& touch) override
    {
        auto owner = owner_.lock();
        if (!owner)
            return;
        if (dragging_) {
            dragging_ = false;
            owner->endDrag();
            return;
        }
        if (touch.tapCount == 1)
            owner->singleTap();
        else if (touch.tapCount == 2)
            owner->doubleTapPage(touch.locationInView(this));
    }

    void touchesCancelled(const UITouch&) override
    {
        if (dragging_)
            if (auto owner = owner_.lock())
                owner->endDrag();
        dragging_ = false;
    }

    bool pinch(CGFloat scale, CGPoint locationInWindow) override
    {
        if (auto owner = owner_.lock())
            owner->pinchPage(scale, convertPointFromView(locationInWindow, nullptr));
        return true;
    }

private:
    std::weak_ptr<PhotoBrowserController> owner_;
    CGPoint start_;
    CGPoint last_;
    bool dragging_ = false;
};

// The browser's own view: black, with the pages filling it and the toolbar at its bottom.
class PhotoBrowserController::RootView : public UIView {
public:
    explicit RootView(std::weak_ptr<PhotoBrowserController> owner)
        : owner_(std::move(owner))
    {
    }

    void layoutSubviews() override
    {
        if (auto owner = owner_.lock())
            owner->layoutRootView();
    }

private:
    std::weak_ptr<PhotoBrowserController> owner_;
};

// ---- Creation and the source ----

PhotoBrowserController::PhotoBrowserController()
    : cache_(std::make_shared<PhotoImageCache>())
{
}

PhotoBrowserController::~PhotoBrowserController()
{
    if (auto timer = singleTapTimer_.lock())
        timer->invalidate();
    if (source_)
        source_->removeObserver(registration_);
    source_.reset();
}

void PhotoBrowserController::startWithPhoto(const std::shared_ptr<PhotoItem>& photo)
{
    if (!photo)
        return;
    if (auto source = photo->photoSource(); source != source_)
        setPhotoSource(std::move(source));
    const int32_t index = photo->index();
    moveToPhotoAtIndex(index == PhotoItem::unplacedIndex ? 0 : index);
}

void PhotoBrowserController::setPhotoSource(std::shared_ptr<PhotoSource> source)
{
    if (source == source_)
        return;
    if (source_)
        source_->removeObserver(registration_);
    source_ = std::move(source);
    loadError_.reset();
    loadFailed_ = false;
    currentIndex_ = 0;
    currentPhoto_ = source_ ? source_->photoAtIndex(0) : nullptr;
    if (source_) {
        registration_ = weakSelf();
        source_->observers().push_back(registration_);
        loadIfNeeded();
    }
    updateView();
}

// Whether to ask the source for a load now that it is ours.
void PhotoBrowserController::loadIfNeeded()
{
    if (source_->isLoading())
        return;
    if (source_->isLoaded() && !loadError_ && source_->isOutdated()) {
        source_->load(CachePolicy::Network, false);
        return;
    }
    if (!currentPhoto_)
        source_->load(CachePolicy::Any, true);
}

void PhotoBrowserController::moveToPhotoAtIndex(int32_t index)
{
    currentIndex_ = index;
    currentPhoto_ = source_ ? source_->photoAtIndex(index) : nullptr;
    dragOffset_ = 0;
    for (auto& [position, page] : pages_)
        page->resetZoom();
    updateView();
}

int32_t PhotoBrowserController::photoCount() const
{
    return source_ ? source_->numberOfPhotos() : 0;
}

// ---- The source's notifications ----

void PhotoBrowserController::loadStarted(LoadableModel&)
{
    loadError_.reset();
    loadFailed_ = false;
    needsUpdate_ = true;
    if (isOnScreen())
        updateView();
}

void PhotoBrowserController::loadFinished(LoadableModel&)
{
    if (source_ && currentIndex_ < source_->numberOfPhotos()) {
        currentPhoto_ = source_->photoAtIndex(currentIndex_);
        for (auto& [index, page] : pages_) {
            page->setShowsActivity(false);
            givePhoto(*page, index, source_->photoAtIndex(index));
        }
    }
    needsUpdate_ = true;
    updateView();
}

void PhotoBrowserController::loadFailed(LoadableModel&, const std::shared_ptr<LoadError>& error)
{
    loadError_ = error;
    loadFailed_ = true;
    needsUpdate_ = true;
    updateView();
}

// ---- The screen ----

void PhotoBrowserController::loadView()
{
    const auto weak = weakSelf<PhotoBrowserController>();
    auto view = std::make_shared<RootView>(weak);
    view->setFrame(UIScreen::mainScreen()->applicationFrame());
    view->setBackgroundColor(UIColor::blackColor());
    view->setClipsToBounds(true);
    setView(view);

    pagingView_ = std::make_shared<PagingView>(weak);
    view->addSubview(pagingView_);

    previous_ = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem::Rewind, [weak] {
        if (auto browser = weak.lock(); browser && browser->currentIndex_ > 0)
            browser->moveToPhotoAtIndex(browser->currentIndex_ - 1);
    });
    next_ = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem::FastForward, [weak] {
        if (auto browser = weak.lock(); browser && browser->currentIndex_ + 1 < browser->photoCount())
            browser->moveToPhotoAtIndex(browser->currentIndex_ + 1);
    });
    auto space = [] { return UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem::FlexibleSpace, {}); };
    toolbar_ = std::make_shared<UIToolbar>();
    toolbar_->setBarStyle(UIBarStyle::BlackTranslucent);
    toolbar_->setItems({ space(), previous_, space(), next_, space() });
    toolbar_->setHidden(barsHidden_);
    view->addSubview(toolbar_);
    layoutRootView();

    needsUpdate_ = true;
    updateView();
}

void PhotoBrowserController::layoutRootView()
{
    if (!pagingView_ || !toolbar_)
        return;
    const CGRect box = view()->bounds();
    if (!(pagingView_->bounds().size == box.size))
        pagingView_->setFrame(box);
    const CGFloat height = UINavigationController::barHeight;
    toolbar_->setFrame(CGRectMake(0, box.size.height - height, box.size.width, height));
}

void PhotoBrowserController::viewDidUnload()
{
    pages_.clear();
    pagingView_.reset();
    toolbar_.reset();
    previous_.reset();
    next_.reset();
    needsUpdate_ = true;
}

void PhotoBrowserController::viewWillAppear(bool)
{
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        if (!navigationBarStyleBefore_)
            navigationBarStyleBefore_ = bar->barStyle();
        bar->setBarStyle(UIBarStyle::BlackTranslucent);
    }
    if (needsUpdate_)
        updateView();
}

void PhotoBrowserController::viewWillDisappear(bool)
{
    if (auto timer = singleTapTimer_.lock())
        timer->invalidate();
    // The screen below gets the bars back as it left them, and this one shows its own again.
    if (hidStatusBar_) {
        UIApplication::sharedApplication()->setStatusBarHidden(false, true);
        hidStatusBar_ = false;
    }
    if (barsHidden_) {
        barsHidden_ = false;
        if (toolbar_)
            toolbar_->setHidden(false);
        for (auto& [index, page] : pages_)
            page->setCaptionHidden(false);
    }
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setAlpha(1);
        if (navigationBarStyleBefore_)
            bar->setBarStyle(*navigationBarStyleBefore_);
    }
    navigationBarStyleBefore_.reset();
}

bool PhotoBrowserController::isOnScreen() const
{
    return isViewLoaded() && pagingView_ && pagingView_->window() != nullptr;
}

// ---- Bringing the view up to date ----

void PhotoBrowserController::updateView()
{
    if (!isViewLoaded()) {
        needsUpdate_ = true;
        return;
    }
    needsUpdate_ = false;
    const int32_t count = photoCount();
    if (count > 1)
        setTitle(NSStringWithFormat("%d of %d", currentIndex_ + 1, count));
    else
        setTitle(source_ ? source_->title() : std::nullopt);
    previous_->setEnabled(currentIndex_ > 0);
    next_->setEnabled(currentIndex_ + 1 < count);
    updatePages();
}

// The pages of the current position and its neighbours: made, given their photos, and laid out.
void PhotoBrowserController::updatePages()
{
    const int32_t count = photoCount();
    std::map<int32_t, std::shared_ptr<PhotoPageView>> pages;
    for (int32_t index = currentIndex_ - 1; index <= currentIndex_ + 1; ++index) {
        if (index < 0 || index >= count)
            continue;
        auto found = pages_.find(index);
        auto page = found != pages_.end() ? found->second : PhotoPageView::initWithCache(cache_);
        pages.emplace(index, page);
    }
    for (auto& [index, page] : pages_)
        if (!pages.contains(index))
            page->removeFromSuperview();
    pages_ = std::move(pages);

    for (auto& [index, page] : pages_) {
        auto photo = index == currentIndex_ ? currentPhoto_ : source_->photoAtIndex(index);
        if (!page->superview())
            pagingView_->addSubview(page);
        page->setCaptionHidden(barsHidden_);
        if (page->photo() != photo)
            givePhoto(*page, index, photo);
        else
            page->setFrame(pageFrame(photo, index));
        if (photo) {
            page->updateActivity();
        } else {
            // A failed load leaves nothing to wait for: the page says so instead of spinning.
            page->setShowsActivity(!loadFailed_);
            page->setStatusText(loadFailed_ ? "Error" : "");
        }
    }
}

// The frame first, so that the photo's images are decoded for the page's size.
void PhotoBrowserController::givePhoto(PhotoPageView& page, int32_t index, std::shared_ptr<PhotoItem> photo)
{
    page.setFrame(pageFrame(photo, index));
    page.setPhoto(std::move(photo));
}

void PhotoBrowserController::layoutPages()
{
    for (auto& [index, page] : pages_)
        page->setFrame(pageFrame(page->photo(), index));
}

// The whole screen, in the paging view's coordinates. The browser's view reaches the bottom of
// the screen and starts below the status bar when the navigation controller keeps one there, so
// the screen may stand out above the view by that much.
CGRect PhotoBrowserController::screenArea() const
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGRect box = pagingView_ ? pagingView_->bounds() : screen;
    return CGRectMake(0, box.size.height - screen.size.height, screen.size.width, screen.size.height);
}

// A page takes its photo's aspect ratio, centred on the screen: with the device upright, a photo
// wider than high spans the screen's width and any other its height. A page without a photo, or
// whose photo has no width or height, fills the screen.
CGRect PhotoBrowserController::pageFrame(const std::shared_ptr<PhotoItem>& photo, int32_t index) const
{
    const CGRect area = screenArea();
    CGRect frame = area;
    if (photo) {
        const CGSize size = photo->size();
        if (size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height)) {
            if (size.width > size.height)
                frame.size = CGSizeMake(area.size.width, area.size.width * size.height / size.width);
            else
                frame.size = CGSizeMake(area.size.height * size.width / size.height, area.size.height);
            frame.origin
                = CGPointMake(CGRectGetMidX(area) - frame.size.width / 2, CGRectGetMidY(area) - frame.size.height / 2);
        }
    }
    frame.origin.x += static_cast<CGFloat>(index - currentIndex_) * (area.size.width + kPageGap) + dragOffset_;
    return frame;
}

std::shared_ptr<PhotoPageView> PhotoBrowserController::pageAtIndex(int32_t index) const
{
    const auto found = pages_.find(index);
    return found != pages_.end() ? found->second : nullptr;
}

// ---- The bars ----

void PhotoBrowserController::toggleBars()
{
    // The navigation bar's opacity tells whether the bars show: the navigation controller may
    // keep that bar hidden, and the first tap then hides the others while it stays hidden.
    auto navigation = navigationController();
    const bool showing = navigation ? navigation->navigationBar()->alpha() > 0 : !barsHidden_;
    showBars(!showing);
}

void PhotoBrowserController::showBars(bool show)
{
    barsHidden_ = !show;
    UIApplication::sharedApplication()->setStatusBarHidden(!show, true);
    hidStatusBar_ = !show;
    if (toolbar_)
        toolbar_->setHidden(!show);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setAlpha(show ? 1 : 0);
        if (show)
            navigation->setNavigationBarHidden(false, true);
    }
    for (auto& [index, page] : pages_)
        page->setCaptionHidden(!show);
}

// ---- Gestures ----

void PhotoBrowserController::singleTap()
{
    cancelSingleTap();
    const auto weak = weakSelf<PhotoBrowserController>();
    singleTapTimer_ = NSTimer::scheduledTimerWithTimeInterval(
        singleTapDelay,
        [weak] {
            if (auto browser = weak.lock())
                browser->toggleBars();
        },
        false);
}

void PhotoBrowserController::cancelSingleTap()
{
    if (auto timer = singleTapTimer_.lock())
        timer->invalidate();
    singleTapTimer_.reset();
}

void PhotoBrowserController::doubleTapPage(CGPoint location)
{
    cancelSingleTap();
    auto page = currentPage();
    if (!page)
        return;
    if (page->zoomScale() > 1)
        page->resetZoom();
    else
        page->setZoomScale(PhotoPageView::doubleTapZoomScale, page->convertPointFromView(location, pagingView_.get()));
}

void PhotoBrowserController::pinchPage(CGFloat scale, CGPoint location)
{
    cancelSingleTap();
    if (auto page = currentPage())
        page->setZoomScale(page->zoomScale() * scale, page->convertPointFromView(location, pagingView_.get()));
}

void PhotoBrowserController::dragBy(CGFloat dx, CGFloat dy)
{
    cancelSingleTap();
    if (auto page = currentPage(); page && page->zoomScale() > 1) {
        page->panBy(dx, dy);
        return;
    }
    dragOffset_ += dx;
    layoutPages();
}

void PhotoBrowserController::endDrag()
{
    const CGFloat turn = screenArea().size.width * kTurnShare;
    const CGFloat offset = dragOffset_;
    dragOffset_ = 0;
    if (offset < -turn && currentIndex_ + 1 < photoCount())
        moveToPhotoAtIndex(currentIndex_ + 1);
    else if (offset > turn && currentIndex_ > 0)
        moveToPhotoAtIndex(currentIndex_ - 1);
    else
        layoutPages();
}
