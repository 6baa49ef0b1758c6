// The scroll view: zooming the view its delegate names, the bounds of the zoom, dragging, pinching
// and double taps through a window; the image view's size and drawing.

#include "TestClock.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKit.h"
#include "UIKit/UIScrollView.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

namespace {

// Puts a UIScrollView through zooms, drags, pinches and double taps, then draws a UIImageView into
// a bitmap and reads its pixels. For the gestures, Scene builds a window, a scroll view, its
// content and a ZoomDelegate that names the content as the view to zoom. Touches enter through the
// window and the results are read from the zoom scale, content size, offset and converted points.
// Animated zooms need the TestClock advanced and then stepAnimations called with the new time. The
// image tests encode pixels to a JPEG, wrap it in a view and draw that through Bitmap.
class ZoomDelegate : public UIScrollViewDelegate {
public:
    explicit ZoomDelegate(std::shared_ptr<UIView> view)
        : view_(std::move(view))
    {
    }
    std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override
    {
        // Remembered so that a test can check which scroll view asked.
        asked = &scrollView;
        return view_;
    }
    UIScrollView* asked = nullptr;

private:
    std::shared_ptr<UIView> view_;
};

// A 200 by 200 scroll view at the window's top left over a 400 by 400 content view that holds
// one small subview; zoom bounds 0.25 to 4.
struct Scene {
    std::shared_ptr<UIWindow> window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    std::shared_ptr<UIScrollView> scrollView = UIScrollView::initWithFrame(CGRectMake(0, 0, 200, 200));
    std::shared_ptr<UIView> content = UIView::initWithFrame(CGRectMake(0, 0, 400, 400));
    std::shared_ptr<UIView> inner = UIView::initWithFrame(CGRectMake(10, 10, 50, 50));
    // Declared after content, which it is built from, since members are initialized in order of
    // declaration. The scene has to own the delegate because the scroll view does not keep it
    // alive.
    std::shared_ptr<ZoomDelegate> delegate = std::make_shared<ZoomDelegate>(content);

    Scene()
    {
        window->addSubview(scrollView);
        scrollView->addSubview(content);
        content->addSubview(inner);
        // With 400 points of content over 200 points of bounds, each axis can scroll from 0 to 200
        // at scale 1.
        scrollView->setContentSize(content->frame().size);
        scrollView->setDelegate(delegate);
        scrollView->setMinimumZoomScale(0.25f);
        scrollView->setMaximumZoomScale(4);
    }

    // One move carries the whole distance, and the offset changes by from minus to: dragging from
    // (150, 150) to (110, 130) adds (40, 20).
    void drag(CGPoint from, CGPoint to) const
    {
        window->sendTouch(UITouchPhase::Began, from, 1, 0);
        window->sendTouch(UITouchPhase::Moved, to, 1, 0);
        window->sendTouch(UITouchPhase::Ended, to, 1, 0);
    }

    // Sends two full taps, the first with a tap count of 1 and the second with 2, all at one point
    // so that no drag comes between.
    void doubleTap(CGPoint at) const
    {
        for (int count : { 1, 2 }) {
            window->sendTouch(UITouchPhase::Began, at, count, 0);
            window->sendTouch(UITouchPhase::Ended, at, count, 0);
        }
    }

    /// The content point under a window point.
    CGPoint contentPointAt(CGPoint point) const { return content->convertPointFromView(point, nullptr); }
};

// Compares as floats with a tolerance of a few units in the last place, since converting through a
// scale and an offset can round.
void expectPoint(CGPoint actual, CGPoint expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

} // namespace

TEST(ScrollView, StartsAtTheDefaultScalesWithNothingToZoom)
{
    auto scrollView = UIScrollView::initWithFrame(CGRectMake(0, 20, 320, 460));
    EXPECT_EQ(scrollView->minimumZoomScale(), 1.0f);
    EXPECT_EQ(scrollView->maximumZoomScale(), 1.0f);
    EXPECT_EQ(scrollView->zoomScale(), 1.0f);
    EXPECT_EQ(scrollView->contentSize(), CGSizeZero);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    EXPECT_TRUE(scrollView->clipsToBounds());

    // Without a delegate there is no view to zoom: nothing changes.
    scrollView->setMinimumZoomScale(0.5f);
    // The new minimum already admits 0.5, so it is the lack of a view to zoom, not the bounds,
    // that leaves the scale at 1.
    scrollView->setZoomScale(0.5f, false);
    EXPECT_EQ(scrollView->zoomScale(), 1.0f);
}

TEST(ScrollView, ZoomScalesTheDelegatesViewInPlaceAndTheContentSizeFollows)
{
    Scene scene;
    scene.scrollView->setZoomScale(0.5f, false);

    EXPECT_EQ(scene.delegate->asked, scene.scrollView.get());
    EXPECT_EQ(scene.scrollView->zoomScale(), 0.5f);
    EXPECT_EQ(scene.content->transformScale(), 0.5f);
    // Half of 400 is 200. Scaling about the centre alone would have put the corner at (100, 100).
    EXPECT_EQ(scene.content->frame(), CGRectMake(0, 0, 200, 200)) << "the corner stays at the origin";
    EXPECT_EQ(scene.content->bounds().size, CGSizeMake(400, 400)) << "the view is scaled, not resized";
    EXPECT_EQ(scene.scrollView->contentSize(), CGSizeMake(200, 200));
    // What the view holds is drawn through the scale; it is not changed itself.
    EXPECT_EQ(scene.inner->frame(), CGRectMake(10, 10, 50, 50));
    EXPECT_EQ(scene.inner->transformScale(), 1.0f);
    // The inner view's corner lies at (10, 10) in the content, which half scale brings to (5, 5)
    // in the window; the scroll view sits at the window's origin and is not scrolled.
    expectPoint(scene.inner->convertPointToView(CGPointZero, nullptr), CGPointMake(5, 5));
}

TEST(ScrollView, ZoomStaysWithinItsBoundsAndTheMinimumWinsOverALowerMaximum)
{
    struct Case {
        float minimum, maximum, asked, expected;
    };
    // The rows with minimum 2 and maximum 1 fix the order of the limits: asked for 3, the maximum
    // gives 1 and the minimum then lifts it to 2. Applying the maximum last would give 1.
    const Case cases[] = {
        { 0.25f, 4, 2, 2 },
        { 0.25f, 4, 8, 4 },
        { 0.25f, 4, 0.1f, 0.25f },
        { 2, 1, 1, 2 },
        { 2, 1, 0.5f, 2 },
        { 2, 1, 3, 2 }, // a minimum above the maximum
        { 1, 1, 3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << c.minimum << " max " << c.maximum << " asked " << c.asked);
        Scene scene;
        scene.scrollView->setMinimumZoomScale(c.minimum);
        scene.scrollView->setMaximumZoomScale(c.maximum);
        // Holds even for a minimum of 2, which leaves the scale of 1 out of bounds until the next
        // zoom.
        EXPECT_EQ(scene.scrollView->zoomScale(), 1.0f) << "a new bound alone does not zoom";
        scene.scrollView->setZoomScale(c.asked, false);
        EXPECT_EQ(scene.scrollView->zoomScale(), c.expected);
        EXPECT_EQ(scene.content->transformScale(), c.expected);
        EXPECT_FLOAT_EQ(scene.scrollView->contentSize().width, 400 * c.expected);
    }
}

TEST(ScrollView, DragScrollsWithinTheContent)
{
    Scene scene;
    // The touch lands on the content; the scroll view gets it from the content's responder chain.
    scene.drag(CGPointMake(150, 150), CGPointMake(110, 130));
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointMake(40, 20));
    // The content follows the finger.
    expectPoint(scene.contentPointAt(CGPointMake(110, 130)), CGPointMake(150, 150));

    // The offset would go from (40, 20) to (230, 210), but 400 of content less 200 of bounds
    // allows no more than 200.
    scene.drag(CGPointMake(190, 190), CGPointMake(0, 0));
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointMake(200, 200)) << "stops at the content's far edge";
    // 200 - 199 leaves 1 on each axis, so the drag stops just short of the near edge.
    scene.drag(CGPointMake(0, 0), CGPointMake(199, 199));
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointMake(1, 1));
    // Would give (-99, -4); each axis is held at 0 on its own.
    scene.drag(CGPointMake(0, 0), CGPointMake(100, 5));
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointZero) << "and at its near edge";

    // Content no larger than the bounds does not move.
    scene.scrollView->setZoomScale(0.25f, false);
    // At a quarter of its size the content is 100 by 100 inside bounds of 200, so there is no room
    // for the (130, 120) this drag asks for.
    scene.drag(CGPointMake(150, 150), CGPointMake(20, 30));
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointZero);
}

TEST(ScrollView, PinchZoomsAboutThePointUnderTheFingers)
{
    Scene scene;
    scene.drag(CGPointMake(150, 150), CGPointMake(110, 130)); // offset (40, 20)
    const CGPoint finger = CGPointMake(50, 80);
    // Taken before the pinch: with offset (40, 20) the finger at (50, 80) is over content point
    // (90, 100). At scale 2 that point lies at (180, 200), so the offset must become (130, 120) to
    // keep it under the finger.
    const CGPoint under = scene.contentPointAt(finger);

    scene.window->sendPinch(2, finger);
    EXPECT_EQ(scene.scrollView->zoomScale(), 2.0f);
    EXPECT_EQ(scene.content->transformScale(), 2.0f);
    EXPECT_EQ(scene.scrollView->contentSize(), CGSizeMake(800, 800));
    expectPoint(scene.contentPointAt(finger), under);

    scene.window->sendPinch(10, finger);
    EXPECT_EQ(scene.scrollView->zoomScale(), 4.0f) << "no further than the maximum";
    scene.window->sendPinch(0.001f, finger);
    EXPECT_EQ(scene.scrollView->zoomScale(), 0.25f) << "no further than the minimum";
    EXPECT_EQ(scene.scrollView->contentOffset(), CGPointZero) << "the shrunk content fits the bounds";
}

TEST(ScrollView, PinchWithNothingToZoomGoesOnUpTheResponderChain)
{
    Scene scene;
    struct Outer : UIView {
        // Records the call and returns true in one step, as the value of the assignment.
        bool pinch(CGFloat, CGPoint) override { return pinched = true; }
        bool pinched = false;
    };
    auto outer = std::make_shared<Outer>();
    outer->setFrame(CGRectMake(0, 0, 320, 480));
    scene.window->addSubview(outer);
    // The scroll view now sits inside outer, which makes outer the next view up the chain when the
    // scroll view has nothing to zoom.
    outer->addSubview(scene.scrollView);

    // The temporary shared_ptr is the only owner and ends with this statement.
    scene.scrollView->setDelegate(std::make_shared<UIScrollViewDelegate>()); // expired at once
    scene.window->sendPinch(2, CGPointMake(50, 50));
    EXPECT_TRUE(outer->pinched);
    EXPECT_EQ(scene.content->transformScale(), 1.0f);
}

TEST(ScrollView, DoubleTapZoomsInToTheMaximumAndBackOutAnimated)
{
    TestClock clock;
    Scene scene;
    scene.scrollView->setZoomScale(0.5f, false);
    const CGPoint tap = CGPointMake(60, 60);
    // At scale 0.5 and offset 0 the tap at (60, 60) is over content point (120, 120). The checks
    // after the animation expect the same point there.
    const CGPoint under = scene.contentPointAt(tap);

    scene.doubleTap(tap);
    EXPECT_EQ(scene.scrollView->zoomScale(), 0.5f) << "the zoom is animated";
    clock.advance(UIScrollView::zoomAnimationSeconds / 2);
    UIDisplay::stepAnimations(clock.now());
    EXPECT_GT(scene.scrollView->zoomScale(), 0.5f);
    EXPECT_LT(scene.scrollView->zoomScale(), 4.0f);
    // Brings the total to one and a half times the duration, so the zoom must stop at exactly 4
    // and not run past it.
    clock.advance(UIScrollView::zoomAnimationSeconds);
    UIDisplay::stepAnimations(clock.now());
    EXPECT_EQ(scene.scrollView->zoomScale(), 4.0f);
    EXPECT_EQ(scene.scrollView->contentSize(), CGSizeMake(1600, 1600));
    // A wider tolerance than expectPoint's, as the point has been carried through an animated
    // scale and offset.
    EXPECT_NEAR(scene.contentPointAt(tap).x, under.x, 1e-3);
    EXPECT_NEAR(scene.contentPointAt(tap).y, under.y, 1e-3);

    scene.doubleTap(tap);
    clock.advance(UIScrollView::zoomAnimationSeconds + 0.05);
    UIDisplay::stepAnimations(clock.now());
    EXPECT_EQ(scene.scrollView->zoomScale(), 0.25f) << "at the maximum, a double tap zooms out to the minimum";

    // A double tap that dragged on the way is a drag, not a zoom.
    scene.window->sendTouch(UITouchPhase::Began, tap, 1, 0);
    scene.window->sendTouch(UITouchPhase::Ended, tap, 1, 0);
    scene.window->sendTouch(UITouchPhase::Began, tap, 2, 0);
    scene.window->sendTouch(UITouchPhase::Moved, CGPointMake(30, 30), 2, 0);
    scene.window->sendTouch(UITouchPhase::Ended, CGPointMake(30, 30), 2, 0);
    // Time enough for a zoom to finish had one begun. From the minimum, a double tap would have
    // zoomed in, so a scale still at 0.25 shows that none did.
    clock.advance(UIScrollView::zoomAnimationSeconds);
    UIDisplay::stepAnimations(clock.now());
    EXPECT_EQ(scene.scrollView->zoomScale(), 0.25f);
}

TEST(ScrollView, DoesNotKeepItsDelegateAlive)
{
    auto scrollView = UIScrollView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto content = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto delegate = std::make_shared<ZoomDelegate>(content);
    std::weak_ptr<ZoomDelegate> watch = delegate;
    scrollView->setDelegate(delegate);
    // Drops the test's only strong pointer, so the delegate survives only if the scroll view holds
    // one.
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    // Raised so that a scale of 2 is within bounds; only the missing delegate can then stop the
    // zoom.
    scrollView->setMaximumZoomScale(2);
    scrollView->setZoomScale(2, false);
    EXPECT_EQ(content->transformScale(), 1.0f);
}

namespace {

// A transparent bitmap of points × scale pixels that a view is drawn into at its frame.
class Bitmap {
public:
    // Sizes are given in points and the surface in pixels, with fractions cut off: 20 by 10 at
    // scale 2 makes 40 by 20 pixels.
    Bitmap(int width, int height, float scale)
        : scale_(scale)
        , surface_(cairo_image_surface_create(
              CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale), static_cast<int>(height * scale)))
    {
    }
    ~Bitmap() { cairo_surface_destroy(surface_); }
    // The destructor destroys the surface, so a copy would destroy it a second time.
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    void draw(UIView& view)
    {
        cairo_t* cr = cairo_create(surface_);
        // Lets the view draw in points while the surface counts pixels.
        cairo_scale(cr, scale_, scale_);
        {
            // The inner block ends the context's life before the cairo_t it was made from is
            // destroyed.
            CGContext context(cr);
            view.drawLayer(context);
        }
        cairo_destroy(cr);
        // Cairo requires a flush before the surface's memory is read directly, as at() does.
        cairo_surface_flush(surface_);
    }

    /// The pixel at a point, 0xAARRGGBB.
    uint32_t at(CGPoint point) const
    {
        // The stride is in bytes and may exceed the width of a row, so the row is found on a byte
        // pointer and only then read as 32-bit pixels. At scale 2, point (10, 5) is row 10, column
        // 20.
        const auto* row = cairo_image_surface_get_data(surface_)
            + static_cast<ptrdiff_t>(point.y * scale_) * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const uint32_t*>(row)[static_cast<int>(point.x * scale_)];
    }

private:
    float scale_;
    cairo_surface_t* surface_;
};

uint32_t alpha(uint32_t pixel)
{
    return pixel >> 24;
}
// For 0xFF204080 the shift leaves 0xFF2040 and the mask keeps 0x40.
uint32_t green(uint32_t pixel)
{
    return (pixel >> 8) & 0xFF;
}

// JPEG is lossy, so the tests on these images compare colours with thresholds, not exact values.
std::shared_ptr<UIImage> imageOf(const photowriter::Pixels& pixels)
{
    return UIImage::imageWithData(NSData::dataWithBytes(photowriter::encodeJpeg(pixels, 95)));
}

} // namespace

TEST(ImageView, TakesTheImagesSizeAndDrawsItIntoItsBounds)
{
    auto image = imageOf(photowriter::testPattern(64, 48, 3));
    ASSERT_TRUE(image);
    auto view = UIImageView::initWithImage(image);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 64, 48));
    EXPECT_EQ(view->image(), image);
    EXPECT_FALSE(view->isUserInteractionEnabled()) << "touches go to the view beneath";
    EXPECT_EQ(UIImageView::initWithImage(nullptr)->frame(), CGRectZero);

    // Placed at (10, 20) and shown at half size: the image covers (10, 20) to (42, 44) and
    // nothing else.
    view->setFrame(CGRectMake(10, 20, 64, 48));
    view->setTransformScale(0.5f);
    // At half scale the frame is 32 by 24, so a centre of (26, 32) puts its corner at (10, 20).
    view->setCenter(CGPointMake(10 + 16, 20 + 12));
    Bitmap bitmap(100, 100, 1);
    bitmap.draw(*view);
    // This point and the next lie one pixel inside opposite corners; the three after them lie just
    // past the right, bottom and left edges.
    EXPECT_EQ(alpha(bitmap.at(CGPointMake(11, 21))), 0xFFu);
    EXPECT_EQ(alpha(bitmap.at(CGPointMake(41, 43))), 0xFFu);
    EXPECT_EQ(alpha(bitmap.at(CGPointMake(43, 30))), 0u);
    EXPECT_EQ(alpha(bitmap.at(CGPointMake(20, 45))), 0u);
    EXPECT_EQ(alpha(bitmap.at(CGPointMake(9, 30))), 0u);
}

TEST(ImageView, ShownLargerThanItsPixelsCoverItDecodesThemAgain)
{
    // Black with one bright column, one pixel wide: at an eighth of the size it is a faint
    // smear, at full size a sharp line.
    constexpr size_t side = 64;
    // Three bytes per pixel, row after row: column 33 of row 1 starts at (64 + 33) * 3 = 291.
    photowriter::Pixels pixels { side, side, std::vector<uint8_t>(side * side * 3, 0) };
    for (size_t y = 0; y < side; ++y)
        for (size_t c = 0; c < 3; ++c)
            pixels.rgb[(y * side + 33) * 3 + c] = 255;
    auto view = UIImageView::initWithImage(imageOf(pixels));

    view->setTransformScale(0.125f);
    view->setCenter(CGPointMake(4, 4));
    Bitmap small(8, 8, 1);
    small.draw(*view);
    // Column 33 falls in pixel 4, as 33 / 8 is 4.125. One bright column averaged over eight gives
    // about 255 / 8, or 32, well under 0x80.
    EXPECT_LT(green(small.at(CGPointMake(4, 4))), 0x80u) << "an eighth of the size blurs the line";

    view->setTransformScale(1);
    view->setCenter(CGPointMake(32, 32));
    Bitmap whole(64, 64, 1);
    // The same view is drawn again, now at full size. Pixels kept from the small drawing would
    // spread the line over about eight columns and leave it faint.
    whole.draw(*view);
    EXPECT_GT(green(whole.at(CGPointMake(33, 32))), 0xC0u) << "zoomed in, the line is sharp again";
    // Three columns off the line, where the picture is black.
    EXPECT_LT(green(whole.at(CGPointMake(30, 32))), 0x40u);
}

TEST(ImageView, AnImageWhosePixelsCannotBeDecodedDrawsNothing)
{
    // A size as a header would give it, and data with no picture behind it.
    const std::vector<uint8_t> junk { 0xFF, 0xD8, 0xFF, 0xD9 };
    // The size is handed in directly, so the view gets its 20 by 10 frame without any pixels being
    // decoded.
    auto view = UIImageView::initWithImage(std::make_shared<UIImage>(NSData::dataWithBytes(junk), CGSizeMake(20, 10)));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 20, 10));
    // The second pass draws the same view after decoding has already failed once; it must again
    // leave a fresh bitmap fully transparent.
    for (int pass = 0; pass < 2; ++pass) {
        Bitmap bitmap(20, 10, 2);
        bitmap.draw(*view);
        EXPECT_EQ(bitmap.at(CGPointMake(10, 5)), 0u);
    }
}
