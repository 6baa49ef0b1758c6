// The single-image screen: the fit of each image shape, the screen with no image to show, the
// container as the one view that zooms, the screen inside a navigation controller, and the
// rebuild after an unload. Image files are made by the project's photo writer in a folder of the
// test's own.

#include "Display/OffscreenHost.h"
#include "MyImageController.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKit.h"
#include "UIKit/UIScrollView.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

class ImageScreen : public ::testing::Test {
protected:
    /// A real JPEG of the size, written to a file of the test's folder; returns its path.
    std::string photo(const std::string& name, int width, int height, uint32_t seed = 1) const
    {
        std::string path = folder_ / name;
        photowriter::writeFile(path, photowriter::encodeJpeg(photowriter::testPattern(width, height, seed)));
        return path;
    }

    std::string path(const std::string& name) const { return folder_ / name; }

    TempFolder folder_ { "orvelo-image" };
};

std::shared_ptr<MyImageController> screenOf(std::optional<std::string> imagePath)
{
    auto screen = MyImageController::init();
    screen->setImagePath(std::move(imagePath));
    return screen;
}

std::shared_ptr<UIScrollView> scrollViewOf(MyImageController& screen)
{
    return std::dynamic_pointer_cast<UIScrollView>(screen.view());
}

// The scroll view's only subview.
std::shared_ptr<UIView> containerOf(MyImageController& screen)
{
    auto scrollView = scrollViewOf(screen);
    return scrollView && scrollView->subviews().size() == 1 ? scrollView->subviews().front() : nullptr;
}

// The container's only subview, as an image view.
std::shared_ptr<UIImageView> imageViewOf(MyImageController& screen)
{
    auto container = containerOf(screen);
    return container && container->subviews().size() == 1
        ? std::dynamic_pointer_cast<UIImageView>(container->subviews().front())
        : nullptr;
}

// The screen below the status bar as the window shows it, at 2 pixels a point, with the colour
// at a few points as 0xAARRGGBB. The status bar is left out: its clock's text brings in the font
// library, whose caches the leak checker reports as lost.
class Picture {
public:
    explicit Picture(UIView& view)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960))
    {
        cairo_t* cr = cairo_create(surface_);
        cairo_scale(cr, 2, 2);
        {
            CGContext context(cr);
            view.drawLayer(context);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    uint32_t at(CGPoint point) const
    {
        const auto* row = cairo_image_surface_get_data(surface_)
            + static_cast<ptrdiff_t>(point.y * 2) * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const uint32_t*>(row)[static_cast<int>(point.x * 2)];
    }

private:
    cairo_surface_t* surface_;
};

bool isDarkGray(uint32_t pixel)
{
    const auto near = [](uint32_t channel) { return channel >= 0x54 && channel <= 0x56; };
    return (pixel >> 24) == 0xFF && near((pixel >> 16) & 0xFF) && near((pixel >> 8) & 0xFF) && near(pixel & 0xFF);
}

} // namespace

TEST_F(ImageScreen, FitsEachShapeIntoItsSquareAndOpensAtTheMinimumZoom)
{
    struct Case {
        int width, height;
        float minimumZoom; // 320 / width for a wide image, 460 / height otherwise, in floats
        float side; // the container's: the longer side
        CGPoint imageOrigin;
        float shownSide; // the container's side on screen at the minimum zoom
    };
    const Case cases[] = {
        { 2048, 1536, 0.15625f, 2048, { 0, 256 }, 320 },
        { 1536, 2048, 0.224609375f, 2048, { 256, 0 }, 460 },
        { 920, 920, 0.5f, 920, { 0, 0 }, 460 }, // equal sides take the height rule
        { 101, 100, 320.0f / 101.0f, 101, { 0, 0.5f }, 320 },
        { 160, 100, 2.0f, 160, { 0, 30 }, 320 }, // above the maximum zoom, which stays at 1
        { 100, 230, 2.0f, 230, { 65, 0 }, 460 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
        auto screen = screenOf(photo("photo.jpg", c.width, c.height));
        auto navigation = UINavigationController::initWithRootViewController(screen);
        navigation->setNavigationBarHidden(true, false);

        // The two steps the platform runs when the view is first needed, one at a time, to see
        // the view as built before it opens.
        screen->loadView();
        auto scrollView = scrollViewOf(*screen);
        ASSERT_TRUE(scrollView);
        auto container = containerOf(*screen);
        ASSERT_TRUE(container);
        auto imageView = imageViewOf(*screen);
        ASSERT_TRUE(imageView);

        EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyle::Black);
        EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
        EXPECT_EQ(scrollView->frame(), UIScreen::mainScreen()->applicationFrame());
        EXPECT_EQ(scrollView->backgroundColor(), UIColor::darkGrayColor());
        EXPECT_EQ(scrollView->minimumZoomScale(), c.minimumZoom);
        EXPECT_EQ(scrollView->maximumZoomScale(), 1.0f);
        EXPECT_EQ(scrollView->zoomScale(), 1.0f) << "the zoom is set when the view has loaded";
        EXPECT_EQ(container->frame(), CGRectMake(0, 0, c.side, c.side));
        EXPECT_FALSE(container->backgroundColor());
        EXPECT_EQ(imageView->frame(), CGRectMake(c.imageOrigin.x, c.imageOrigin.y, c.width, c.height));
        EXPECT_EQ(imageView->image()->size(), CGSizeMake(c.width, c.height));
        EXPECT_EQ(scrollView->contentSize(), CGSizeMake(c.side, c.side));

        screen->viewDidLoad();
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_EQ(scrollView->zoomScale(), c.minimumZoom);
        EXPECT_EQ(scrollView->maximumZoomScale(), 1.0f);
        EXPECT_EQ(container->transformScale(), c.minimumZoom);
        EXPECT_EQ(container->bounds().size, CGSizeMake(c.side, c.side));
        EXPECT_FLOAT_EQ(container->frame().size.width, c.shownSide);
        EXPECT_FLOAT_EQ(container->frame().size.height, c.shownSide);
        EXPECT_EQ(container->frame().origin, CGPointZero);
        EXPECT_EQ(scrollView->contentSize(), container->frame().size);
        EXPECT_EQ(imageView->transformScale(), 1.0f) << "the image itself is not scaled";
        EXPECT_EQ(imageView->frame().size, CGSizeMake(c.width, c.height));
    }
}

TEST_F(ImageScreen, WithNoImageToShowBuildsAnEmptyContainerAtTheDefaultZoom)
{
    fs::create_directory(path("folder.jpg"));
    photowriter::writeFile(path("notes.jpg"), { 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G' });
    auto whole = photowriter::encodeJpeg(photowriter::testPattern(64, 48, 1));
    whole.resize(4); // the start-of-image marker and half a segment header: no size to read
    photowriter::writeFile(path("cut.jpg"), whole);

    const std::optional<std::string> paths[]
        = { std::nullopt, path("missing.jpg"), path("folder.jpg"), path("notes.jpg"), path("cut.jpg") };
    for (const auto& imagePath : paths) {
        SCOPED_TRACE(imagePath.value_or("(unset)"));
        auto screen = screenOf(imagePath);
        auto navigation = UINavigationController::initWithRootViewController(screen);
        navigation->setNavigationBarHidden(true, false);
        auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
        window->addSubview(navigation->view());

        auto scrollView = scrollViewOf(*screen);
        ASSERT_TRUE(scrollView);
        auto container = containerOf(*screen);
        ASSERT_TRUE(container);
        EXPECT_EQ(scrollView->backgroundColor(), UIColor::darkGrayColor());
        EXPECT_EQ(container->frame(), CGRectZero);
        EXPECT_TRUE(container->subviews().empty());
        EXPECT_EQ(scrollView->contentSize(), CGSizeZero);
        EXPECT_EQ(scrollView->minimumZoomScale(), 1.0f);
        EXPECT_EQ(scrollView->maximumZoomScale(), 1.0f);
        EXPECT_EQ(scrollView->zoomScale(), 1.0f);
        EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyle::Black);
        EXPECT_FALSE(navigation->isNavigationBarHidden());

        // Touching the empty screen zooms nothing and breaks nothing.
        window->sendPinch(2, CGPointMake(160, 240));
        window->sendTouch(UITouchPhase::Began, CGPointMake(160, 240), 2, 0);
        window->sendTouch(UITouchPhase::Ended, CGPointMake(160, 240), 2, 0);
        EXPECT_EQ(scrollView->zoomScale(), 1.0f);
        EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    }
}

TEST_F(ImageScreen, ShownInANavigationControllerTheContainerIsWhatZooms)
{
    TestClock clock;
    OffscreenHost host;
    auto screen = screenOf(photo("wide.jpg", 2048, 1536));
    auto navigation = UINavigationController::initWithRootViewController(screen);
    navigation->setNavigationBarHidden(true, false);
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->addSubview(navigation->view());
    window->makeKeyAndVisible();

    auto scrollView = scrollViewOf(*screen);
    auto container = containerOf(*screen);
    auto imageView = imageViewOf(*screen);
    ASSERT_TRUE(scrollView && container && imageView);
    EXPECT_TRUE(scrollView->window() == window.get());
    EXPECT_FALSE(navigation->navigationBar()->isHidden());
    EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyle::Black);
    EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(screen->viewForZoomingInScrollView(*scrollView), container);
    auto stranger = UIScrollView::initWithFrame(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(screen->viewForZoomingInScrollView(*stranger), container) << "whichever scroll view asks";

    // The 320-point container stands at the top of the screen below the status bar, the image
    // centred in it from 40 to 280 points down; dark grey all round.
    {
        const Picture picture(*navigation->view());
        EXPECT_FALSE(isDarkGray(picture.at(CGPointMake(160, 180))));
        EXPECT_FALSE(isDarkGray(picture.at(CGPointMake(160, 296))));
        EXPECT_TRUE(isDarkGray(picture.at(CGPointMake(160, 304))));
        EXPECT_TRUE(isDarkGray(picture.at(CGPointMake(160, 420))));
    }

    // A pinch on the image and a double tap scale the container, never the image view.
    host.pinch(1.5f, CGPointMake(160, 180));
    EXPECT_FLOAT_EQ(scrollView->zoomScale(), 0.15625f * 1.5f);
    EXPECT_EQ(container->transformScale(), scrollView->zoomScale());
    EXPECT_EQ(scrollView->contentSize(), container->frame().size);
    EXPECT_EQ(imageView->transformScale(), 1.0f);
    EXPECT_EQ(imageView->frame(), CGRectMake(0, 256, 2048, 1536));

    host.doubleTap(CGPointMake(160, 180));
    clock.advance(UIScrollView::zoomAnimationSeconds + 0.05);
    UIDisplay::stepAnimations(clock.now());
    EXPECT_EQ(scrollView->zoomScale(), 1.0f);
    EXPECT_EQ(container->transformScale(), 1.0f);
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(2048, 2048));
    EXPECT_EQ(imageView->transformScale(), 1.0f);
    EXPECT_EQ(imageView->frame(), CGRectMake(0, 256, 2048, 1536));
    EXPECT_FALSE(isDarkGray(Picture(*navigation->view()).at(CGPointMake(160, 400))))
        << "the image now fills the screen";
}

TEST_F(ImageScreen, AcceptsEveryOrientation)
{
    auto screen = MyImageController::init();
    for (auto orientation : { UIInterfaceOrientation::Portrait, UIInterfaceOrientation::PortraitUpsideDown,
             UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::LandscapeRight })
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(orientation));
}

TEST_F(ImageScreen, ANewPathOrFileShowsOnlyWhenTheViewIsBuiltAgain)
{
    auto root = UIViewController::init();
    auto navigation = UINavigationController::initWithRootViewController(root);
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->addSubview(navigation->view());

    auto screen = screenOf(photo("first.jpg", 2048, 1536));
    navigation->pushViewController(screen, false);
    auto firstScrollView = scrollViewOf(*screen);
    ASSERT_TRUE(firstScrollView);
    EXPECT_EQ(firstScrollView->minimumZoomScale(), 0.15625f);
    window->sendPinch(2, CGPointMake(100, 100));
    ASSERT_EQ(firstScrollView->zoomScale(), 0.3125f);

    // Setting the path changes nothing on screen.
    screen->setImagePath(photo("second.jpg", 100, 230));
    EXPECT_EQ(*screen->imagePath(), path("second.jpg"));
    EXPECT_EQ(scrollViewOf(*screen), firstScrollView);
    EXPECT_EQ(containerOf(*screen)->bounds().size, CGSizeMake(2048, 2048));

    // Covered and warned, the screen gives up its view; back on top, it reads the new path.
    const auto coverAndReturn = [&] {
        navigation->pushViewController(UIViewController::init(), false);
        UIViewController::broadcastMemoryWarning();
        EXPECT_FALSE(screen->isViewLoaded());
        navigation->popViewControllerAnimated(false);
    };
    std::weak_ptr<UIView> firstContainer = containerOf(*screen);
    coverAndReturn();
    auto secondScrollView = scrollViewOf(*screen);
    ASSERT_TRUE(secondScrollView);
    EXPECT_NE(secondScrollView, firstScrollView);
    EXPECT_EQ(secondScrollView->minimumZoomScale(), 2.0f);
    EXPECT_EQ(secondScrollView->zoomScale(), 2.0f) << "the zoom does not survive a rebuild";
    EXPECT_EQ(containerOf(*screen)->bounds().size, CGSizeMake(230, 230));
    std::weak_ptr<UIView> watchFirst = firstScrollView;
    firstScrollView.reset();
    EXPECT_TRUE(watchFirst.expired()) << "the old scroll view is let go";
    EXPECT_TRUE(firstContainer.expired()) << "and its container";

    // The same path, a new file: it is read again, not remembered.
    photo("second.jpg", 160, 100);
    coverAndReturn();
    EXPECT_EQ(scrollViewOf(*screen)->minimumZoomScale(), 2.0f);
    EXPECT_EQ(containerOf(*screen)->bounds().size, CGSizeMake(160, 160));
    EXPECT_EQ(imageViewOf(*screen)->frame(), CGRectMake(0, 30, 160, 100));

    // Closed and given up, the screen takes its views with it: the scroll view does not hold it.
    std::weak_ptr<MyImageController> watchScreen = screen;
    std::weak_ptr<UIView> watchScrollView = scrollViewOf(*screen);
    secondScrollView.reset();
    screen.reset();
    navigation->popViewControllerAnimated(false);
    EXPECT_TRUE(watchScreen.expired());
    EXPECT_TRUE(watchScrollView.expired());
}
