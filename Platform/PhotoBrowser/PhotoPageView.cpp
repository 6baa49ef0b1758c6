/*
 * Shows one photo as a picture with a spinner, a status line and a caption over it, and zooms the
 * picture alone. setPhoto shows the first version the cache can deliver, then asks for the large
 * one; showImage and showPlaceholder record what is on the page. The pixels asked for follow from
 * the page's bounds, so the frame should be set before the photo. A later change of size resets
 * the zoom and asks the cache again. The zoom itself lives in the content view's scale and centre.
 */
#include "PhotoBrowser/PhotoPageView.h"

#include "UIKit/UIImageDecoder.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>

// ---- The picture ----

// What the page zooms: the image, scaled to fill the page with its own proportions and cut at the
// page's edges, or the placeholder at its own size, centred.
class PhotoPageView::ContentView : public UIView {
public:
    ContentView()
    {
        setClipsToBounds(true);
        setUserInteractionEnabled(false);
    }

    const std::shared_ptr<CGImage>& pixels() const { return pixels_; }
    void setPixels(std::shared_ptr<CGImage> pixels)
    {
        pixels_ = std::move(pixels);
        setNeedsDisplay();
    }

    void drawRect(CGContext& context, CGRect rect) override
    {
        if (!pixels_) {
            drawPlaceholder(context, CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
            return;
        }
        const auto width = static_cast<CGFloat>(pixels_->width());
        const auto height = static_cast<CGFloat>(pixels_->height());
        // Guards the divisions below against a zero width or height.
        if (width <= 0 || height <= 0 || rect.size.width <= 0 || rect.size.height <= 0)
            return;
        // The larger ratio fills both directions. Pixels of 200 by 100 in a 100 by 100 page give
        // max(0.5, 1) = 1, so the picture is 200 wide and 50 on each side are clipped.
        const CGFloat scale = std::max(rect.size.width / width, rect.size.height / height);
        const CGSize shown = CGSizeMake(width * scale, height * scale);
        context.drawImage(*pixels_,
            CGRectMake(CGRectGetMidX(rect) - shown.width / 2, CGRectGetMidY(rect) - shown.height / 2, shown.width,
                shown.height));
    }

private:
    // A picture frame with a sun over two hills, in greys that read on the browser's black.
    static void drawPlaceholder(CGContext& context, CGPoint centre)
    {
        const CGSize size = placeholderSize;
        const CGRect frame = CGRectMake(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
        context.setFillColor(CGColor { 0.22f, 0.22f, 0.24f, 1 });
        context.fillRoundedRect(frame, 8);
        context.setStrokeColor(CGColor { 0.45f, 0.45f, 0.48f, 1 });
        context.setLineWidth(2);
        // The line is 2 wide and centred on its path, so an inset of 1 keeps it within the filled
        // frame; the radius shrinks by the same 1.
        context.strokeRoundedRect(CGRectInset(frame, 1, 1), 7);

        const CGFloat left = frame.origin.x + 10, right = CGRectGetMaxX(frame) - 10;
        const CGFloat bottom = CGRectGetMaxY(frame) - 10, top = frame.origin.y + 12;
        context.setFillColor(CGColor { 0.5f, 0.5f, 0.53f, 1 });
        context.fillEllipse(CGRectMake(right - 22, top, 14, 14));
        context.setFillColor(CGColor { 0.38f, 0.38f, 0.41f, 1 });
        // The hills are one closed shape: peaks at 35% and 75% of the width, with the dip between
        // them at 60%.
        context.beginPath();
        context.moveTo(left, bottom);
        context.lineTo(left + (right - left) * 0.35f, top + 14);
        context.lineTo(left + (right - left) * 0.6f, bottom - 18);
        context.lineTo(left + (right - left) * 0.75f, top + 26);
        context.lineTo(right, bottom);
        context.closePath();
        context.fillPath();
    }

    std::shared_ptr<CGImage> pixels_;
};

// ---- The page ----

std::shared_ptr<PhotoPageView> PhotoPageView::initWithCache(std::shared_ptr<PhotoImageCache> cache)
{
    // The subviews are added once make_shared has given the page an owner; inside the constructor
    // shared_from_this would not work yet. A page made by the constructor alone has none of them
    // attached. The picture goes in first so that the others lie over it.
    auto page = std::make_shared<PhotoPageView>(std::move(cache));
    page->addSubview(page->content_);
    page->addSubview(page->spinner_);
    page->addSubview(page->status_);
    page->addSubview(page->caption_);
    return page;
}

PhotoPageView::PhotoPageView(std::shared_ptr<PhotoImageCache> cache)
    : cache_(std::move(cache))
{
    content_ = std::make_shared<ContentView>();
    spinner_ = UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::WhiteLarge);
    status_ = UILabel::initWithFrame(CGRectZero);
    status_->setTextColor(UIColor::whiteColor());
    status_->setFont(CGFont { 17, true });
    status_->setTextAlignment(CGTextAlignment::Center);
    status_->setUserInteractionEnabled(false);
    status_->setHidden(true);
    caption_ = UILabel::initWithFrame(CGRectZero);
    caption_->setTextColor(UIColor::whiteColor());
    caption_->setFont(CGFont { 14, false });
    caption_->setTextAlignment(CGTextAlignment::Center);
    caption_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5f));
    caption_->setUserInteractionEnabled(false);
    caption_->setHidden(true);
}

void PhotoPageView::setFrame(CGRect frame)
{
    // The old size is read before the base class replaces it. A mere move, as when pages slide
    // during a drag, leaves zoom and pixels alone and costs no decoding.
    const CGSize old = bounds().size;
    UIView::setFrame(frame);
    if (!(bounds().size == old)) {
        resetZoom();
        refreshPixels();
    }
}

void PhotoPageView::layoutSubviews()
{
    const CGRect box = bounds();
    // A zoomed picture keeps its own frame; setting it to the bounds here would undo the zoom and
    // pan at the next layout.
    if (zoomScale() == 1)
        content_->setFrame(box);
    const CGRect spin = spinner_->frame();
    spinner_->setFrame(CGRectMake(CGRectGetMidX(box) - spin.size.width / 2, CGRectGetMidY(box) - spin.size.height / 2,
        spin.size.width, spin.size.height));
    status_->setFrame(CGRectMake(box.origin.x, CGRectGetMidY(box) - 15, box.size.width, 30));
    caption_->setFrame(CGRectMake(box.origin.x, CGRectGetMaxY(box) - 30, box.size.width, 30));
}

CGSize PhotoPageView::devicePixelsWanted() const
{
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // Rounded up so that the pixels never fall a fraction short: 320.25 points at scale 2 are
    // 640.5 and become 641.
    return CGSizeMake(std::ceil(bounds().size.width * scale), std::ceil(bounds().size.height * scale));
}

void PhotoPageView::setPhoto(std::shared_ptr<PhotoItem> photo)
{
    // Giving the page the same photo again, as happens after the source finishes a load, does not
    // by itself lose the zoom; falling back to the placeholder does.
    if (photo != photo_)
        resetZoom();
    photo_ = std::move(photo);
    setStatusText({});
    // This points at a string of the previous photo, which may be gone by now. Cleared, it cannot
    // match a new photo's string by address.
    shownVersion_ = nullptr;
    setNeedsLayout();

    if (!photo_) {
        caption_->setText({});
        caption_->setHidden(true);
        showPlaceholder();
        // Having no photo counts as waiting for one. The browser stops the spinner afterwards if
        // the load has failed.
        setShowsActivity(true);
        return;
    }
    const auto& caption = photo_->caption();
    caption_->setText(caption.value_or(std::string()));
    caption_->setHidden(!caption || captionHidden_);

    // The preview: the first version whose image can be had now.
    bool previewed = false;
    // Largest first: a smaller version is read only when the larger ones have no URL or give no
    // image.
    for (const PhotoVersion version : { PhotoVersion::Large, PhotoVersion::Small, PhotoVersion::Thumbnail }) {
        const std::string* url = photo_->urlForVersion(version);
        if (!url)
            continue;
        if (auto image = cache_->imageForURL(*url, devicePixelsWanted())) {
            showImage(*url, *image);
            shownVersion_ = url;
            previewed = true;
            break;
        }
    }
    if (!previewed)
        showPlaceholder();
    updateActivity();

    // Returns at once when the preview was already the large version. If that version has no URL
    // or cannot be read, the text appears over the smaller preview, which stays.
    if (!loadImage(photo_->urlForVersion(PhotoVersion::Large)))
        setStatusText("Error");
    updateActivity();
}

// Loads the image of one of the photo's versions in full. While the large version loads, the page
// keeps its preview, which is of the same photo (the item hands out its own strings, so the URL is
// told by identity); any other version gives way to the placeholder meanwhile.
bool PhotoPageView::loadImage(const std::string* url)
{
    // This test has to come first: shownVersion_ is also null while nothing has been shown, and
    // two nulls would pass for a match below.
    if (!url)
        return false;
    if (url == shownVersion_)
        return true; // the preview was this very image
    if (url != photo_->urlForVersion(PhotoVersion::Large))
        showPlaceholder();
    auto image = cache_->imageForURL(*url, devicePixelsWanted());
    if (!image)
        return false;
    showImage(*url, *image);
    shownVersion_ = url;
    return true;
}

void PhotoPageView::showImage(const std::string& url, const PhotoImage& image)
{
    shownURL_ = url;
    image_ = image.image;
    pixels_ = image.pixels;
    content_->setPixels(pixels_);
    // A photo that came without a size takes that of its first image; the browser lays its pages
    // out again by their photos' sizes.
    if (photo_ && photo_->size().width == 0 && image_) {
        // Until now the photo's page filled the screen. With a size of 400 by 300 on a 320 by 480
        // screen, the next layout makes it 320 by 240, and setFrame then resets the zoom and
        // refreshes the pixels for the new size.
        photo_->setSize(image_->size());
        if (auto pages = superview())
            pages->setNeedsLayout();
    }
}

void PhotoPageView::showPlaceholder()
{
    // Without a URL and an image, refreshPixels does nothing, so a later resize cannot bring the
    // old picture back. Without pixels, setZoomScale refuses to zoom.
    shownURL_.reset();
    image_.reset();
    pixels_.reset();
    content_->setPixels(nullptr);
    resetZoom();
}

void PhotoPageView::refreshPixels()
{
    if (!shownURL_ || !image_)
        return;
    // If the cache cannot deliver, the old pixels stay and drawRect scales them to the new size.
    if (auto image = cache_->imageForURL(*shownURL_, devicePixelsWanted())) {
        pixels_ = image->pixels;
        content_->setPixels(pixels_);
    }
}

bool PhotoPageView::sourceIsLoading() const
{
    if (!photo_)
        return false;
    const auto source = photo_->photoSource();
    // A photo without a source counts as not loading.
    return source && source->isLoading();
}

const std::string& PhotoPageView::statusText() const
{
    return status_->text();
}

void PhotoPageView::setStatusText(std::string text)
{
    // The text is tested before it is moved from, since its content is unspecified afterwards.
    status_->setHidden(text.empty());
    status_->setText(std::move(text));
}

void PhotoPageView::setShowsActivity(bool shows)
{
    if (shows)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
}

void PhotoPageView::updateActivity()
{
    // Images are read within setPhoto itself, so the spinner stands only for a missing photo or a
    // load by the source.
    setShowsActivity(!photo_ || sourceIsLoading());
}

bool PhotoPageView::showsActivity() const
{
    return spinner_->isAnimating();
}

void PhotoPageView::setCaptionHidden(bool hidden)
{
    // Remembered so that setPhoto can apply it to the next photo's caption. A photo without a
    // caption keeps the label hidden even while the bars show.
    captionHidden_ = hidden;
    caption_->setHidden(hidden || !photo_ || !photo_->caption());
}

// ---- Zoom ----

CGFloat PhotoPageView::zoomScale() const
{
    return content_->transformScale();
}

void PhotoPageView::setZoomScale(CGFloat scale, CGPoint location)
{
    // A NaN would pass through the clamp below unchanged, as all its comparisons are false.
    if (!pixels_ || !std::isfinite(scale))
        return; // the placeholder does not zoom
    scale = std::clamp<CGFloat>(scale, 1, maximumZoomScale);
    // The frame is the picture's scaled rectangle on the page, while its bounds keep the unscaled
    // size; dividing by the old scale turns the location into a point of the unscaled picture.
    const CGRect before = content_->frame();
    const CGFloat old = content_->transformScale();
    // The picture's point under location stays under it.
    const CGFloat px = (location.x - before.origin.x) / old, py = (location.y - before.origin.y) / old;
    const CGSize size = content_->bounds().size;
    content_->setTransformScale(scale);
    // For a picture 100 wide at scale 1 and origin 0, touched at 30 and taken to scale 2, the
    // centre becomes 30 - 60 + 100 = 70. The frame then runs from -30 to 170, and the touched
    // point is still at -30 + 60 = 30.
    content_->setCenter(CGPointMake(
        location.x - px * scale + size.width * scale / 2, location.y - py * scale + size.height * scale / 2));
    keepZoomInside();
}

void PhotoPageView::resetZoom()
{
    // The scale goes first, so that the frame is set on an unscaled view.
    content_->setTransformScale(1);
    content_->setFrame(bounds());
}

void PhotoPageView::panBy(CGFloat dx, CGFloat dy)
{
    const CGPoint centre = content_->center();
    content_->setCenter(CGPointMake(centre.x + dx, centre.y + dy));
    // At scale 1 the picture is exactly as large as the page, and this puts it straight back.
    keepZoomInside();
}

// A zoomed picture always covers the page: its frame's edges stay outside the page's.
void PhotoPageView::keepZoomInside()
{
    const CGRect box = bounds();
    const CGRect frame = content_->frame();
    // With a page 100 wide and a picture 200 wide, the origin may lie between -100 and 0: 20
    // becomes 0, -130 becomes -100 and -40 stays. This relies on the picture being at least as
    // large as the page, which the lower limit of 1 on the scale provides.
    const CGFloat x = std::min(CGFloat { 0 }, std::max(frame.origin.x, box.size.width - frame.size.width));
    const CGFloat y = std::min(CGFloat { 0 }, std::max(frame.origin.y, box.size.height - frame.size.height));
    content_->setCenter(CGPointMake(x + frame.size.width / 2, y + frame.size.height / 2));
}
