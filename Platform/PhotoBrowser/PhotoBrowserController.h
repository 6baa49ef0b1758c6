#pragma once
// The photo browser screen: a full-screen, paging photo viewer pushed on a navigation controller.
//
// It is created on the photo to show first, then given the photo source to page through:
//
//     auto browser = PhotoBrowserController::initWithPhoto(photo);
//     browser->setPhotoSource(source);   // registers as observer, may ask the source to load
//     navigationController->pushViewController(browser, true);
//
// The browser holds its source and the photo it shows (its current photo); it is one of the
// source's observers, which the source does not own, and leaves the list when it is destroyed or
// given another source. It reads the source again whenever a load finishes.
//
// On screen: one page per photo on black, the current one centred and framed by its photo's
// aspect ratio; the source's title (or "2 of 5" for two photos or more) in the navigation bar; its
// own bottom toolbar with previous and next buttons. A single tap hides or shows the status bar,
// the toolbar and the navigation bar; a double tap or a pinch zooms the page; a drag pages. Images
// come from "documents://" URLs, read and decoded on the main thread and kept in the browser's own
// cache. Main thread only.

#include "PhotoBrowser/LoadableModel.h"
#include "PhotoBrowser/PhotoImageCache.h"
#include "PhotoBrowser/PhotoPageView.h"
#include "PhotoBrowser/PhotoSource.h"
#include "UIKit/UIBars.h"
#include "UIKit/UIViewController.h"

#include <cstdint>
#include <map>
#include <memory>

class NSTimer;

class PhotoBrowserController : public UIViewController,
                               public LoadStartedObserver,
                               public LoadFinishedObserver,
                               public LoadFailedObserver {
public:
    /// A browser (or a screen derived from it) on its first photo: it takes the photo's source
    /// when that differs from its own (none yet) and moves to the photo's index, the unplaced
    /// index counting as 0. It keeps no reference to the photo itself.
    template <class Screen = PhotoBrowserController>
    static std::shared_ptr<Screen> initWithPhoto(const std::shared_ptr<PhotoItem>& photo)
    {
        auto screen = std::make_shared<Screen>();
        screen->startWithPhoto(photo);
        return screen;
    }

    PhotoBrowserController();
    ~PhotoBrowserController() override;

    // ---- The model ----
    const std::shared_ptr<PhotoSource>& photoSource() const { return source_; }
    /// Holds the source, moves to index 0, registers as its observer and decides at once whether
    /// to ask it to load.
    void setPhotoSource(std::shared_ptr<PhotoSource> source);
    /// The position shown, and the photo there (null while it is not available).
    int32_t currentIndex() const { return currentIndex_; }
    const std::shared_ptr<PhotoItem>& currentPhoto() const { return currentPhoto_; }
    void moveToPhotoAtIndex(int32_t index);
    /// The error of the last failed load, when the source gave one; cleared when a load starts.
    const std::shared_ptr<LoadError>& loadError() const { return loadError_; }

    // ---- What is on screen ----
    /// The page of a position beside or at the current one, while it is laid out; else null.
    std::shared_ptr<PhotoPageView> pageAtIndex(int32_t index) const;
    std::shared_ptr<PhotoPageView> currentPage() const { return pageAtIndex(currentIndex_); }
    /// The browser's own toolbar and its buttons.
    const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<UIBarButtonItem>& previousButton() const { return previous_; }
    const std::shared_ptr<UIBarButtonItem>& nextButton() const { return next_; }
    /// Whether a single tap has hidden the bars.
    bool barsHidden() const { return barsHidden_; }
    /// What a single tap does, once it is clear that no second tap follows.
    void toggleBars();
    /// A single tap waits this long for a second one (the hosts' double-tap interval).
    static constexpr double singleTapDelay = 0.35;

    // ---- The screen ----
    void loadView() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- The source's notifications ----
    void loadStarted(LoadableModel& model) override;
    void loadFinished(LoadableModel& model) override;
    void loadFailed(LoadableModel& model, const std::shared_ptr<LoadError>& error) override;

private:
    class PagingView;
    class RootView;
    friend class PagingView;
    friend class RootView;

    void startWithPhoto(const std::shared_ptr<PhotoItem>& photo);
    void loadIfNeeded();
    bool isOnScreen() const;
    /// Brings title, pages and buttons up to date with the source, when the view is loaded.
    void updateView();
    void updatePages();
    void givePhoto(PhotoPageView& page, int32_t index, std::shared_ptr<PhotoItem> photo);
    void layoutRootView();
    void layoutPages();
    CGRect screenArea() const;
    CGRect pageFrame(const std::shared_ptr<PhotoItem>& photo, int32_t index) const;
    int32_t photoCount() const;
    void showBars(bool show);

    // Touches on the pages, from the paging view.
    void singleTap();
    void cancelSingleTap();
    void doubleTapPage(CGPoint location);
    void dragBy(CGFloat dx, CGFloat dy);
    void endDrag();
    void pinchPage(CGFloat scale, CGPoint location);

    std::shared_ptr<PhotoSource> source_;
    std::weak_ptr<NSObject> registration_; // this browser, as it stands in its source's observer list
    int32_t currentIndex_ = 0;
    std::shared_ptr<PhotoItem> currentPhoto_;
    std::shared_ptr<LoadError> loadError_;
    bool loadFailed_ = false;
    bool needsUpdate_ = true;

    std::shared_ptr<PhotoImageCache> cache_;
    std::shared_ptr<PagingView> pagingView_;
    std::map<int32_t, std::shared_ptr<PhotoPageView>> pages_;
    CGFloat dragOffset_ = 0;
    std::shared_ptr<UIToolbar> toolbar_;
    std::shared_ptr<UIBarButtonItem> previous_;
    std::shared_ptr<UIBarButtonItem> next_;
    bool barsHidden_ = false;
    std::weak_ptr<NSTimer> singleTapTimer_;
    bool hidStatusBar_ = false;
    std::optional<UIBarStyle> navigationBarStyleBefore_;
};
