#pragma once
// One page of the photo browser: a photo's image laid out in the page, or the placeholder while
// the photo is not available, with a spinner, a status text and the photo's caption over it.
//
// The browser lays pages out (a page's frame takes its photo's aspect ratio) and gives each its
// photo; the page shows the first version it can have at once as a preview (large, then small,
// then thumbnail), then loads the large version, and shows "Error" when that fails. The page
// holds its photo and shares the browser's image cache. Main thread only.

#include "PhotoBrowser/PhotoImageCache.h"
#include "PhotoBrowser/PhotoSource.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class PhotoPageView : public UIView {
public:
    static std::shared_ptr<PhotoPageView> initWithCache(std::shared_ptr<PhotoImageCache> cache);
    /// Use initWithCache: it puts the page's parts in place.
    explicit PhotoPageView(std::shared_ptr<PhotoImageCache> cache);

    // ---- The photo ----
    const std::shared_ptr<PhotoItem>& photo() const { return photo_; }
    /// Shows the photo (null: not available yet, the placeholder): the preview at once, then the
    /// large version, read and decoded now. Giving the same photo again shows it afresh and keeps
    /// the zoom.
    void setPhoto(std::shared_ptr<PhotoItem> photo);

    // ---- What the page shows ----
    /// The URL whose image is shown; none while the placeholder is.
    const std::optional<std::string>& shownURL() const { return shownURL_; }
    bool isShowingPlaceholder() const { return !pixels_; }
    /// The pixels shown, upright; null with the placeholder.
    const std::shared_ptr<CGImage>& shownPixels() const { return pixels_; }
    /// "Error" after a failed load, else empty.
    const std::string& statusText() const;
    void setStatusText(std::string text);
    void setShowsActivity(bool shows);
    bool showsActivity() const;
    /// Shows the spinner while the photo's source is loading (always without a photo).
    void updateActivity();
    std::shared_ptr<UIActivityIndicatorView> activityIndicator() const { return spinner_; }
    std::shared_ptr<UILabel> captionLabel() const { return caption_; }
    /// Hides the caption while the browser's bars are hidden.
    void setCaptionHidden(bool hidden);

    // ---- Zoom ----
    static constexpr CGFloat maximumZoomScale = 4;
    static constexpr CGFloat doubleTapZoomScale = 2.5f;
    CGFloat zoomScale() const;
    /// Zooms to scale (kept within 1 and maximumZoomScale) keeping the point under location
    /// (in the page's coordinates) where it is.
    void setZoomScale(CGFloat scale, CGPoint location);
    void resetZoom();
    /// Moves the zoomed picture, as far as it still covers the page.
    void panBy(CGFloat dx, CGFloat dy);

    void setFrame(CGRect frame) override;
    void layoutSubviews() override;

    /// The size of the placeholder picture, in points; drawn at that size, centred.
    static constexpr CGSize placeholderSize = { 96, 72 };

private:
    class ContentView;

    CGSize devicePixelsWanted() const;
    void showImage(const std::string& url, const PhotoImage& image);
    void showPlaceholder();
    bool loadImage(const std::string* url);
    bool sourceIsLoading() const;
    void refreshPixels();
    void keepZoomInside();

    std::shared_ptr<PhotoImageCache> cache_;
    std::shared_ptr<PhotoItem> photo_;
    std::shared_ptr<ContentView> content_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UILabel> status_;
    std::shared_ptr<UILabel> caption_;
    bool captionHidden_ = false;
    std::optional<std::string> shownURL_;
    const std::string* shownVersion_ = nullptr; // the item's own string for the version shown
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<CGImage> pixels_;
};
