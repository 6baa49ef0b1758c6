// Opening a photo from a pin, end to end: the application launched from its package in the
// off-screen host, on a home of its own whose picture folder holds geotagged photos, the pins
// placed by the scan, and the callout button tapped, with the test clock deciding when the
// simulated load ends.

#include "Display/OffscreenHost.h"
#include "MapKit/MKMapView.h"
#include "MockPhotoSource.h"
#include "MyMapController.h"
#include "OrveloAppDelegate.h"
#include "PhotoViewController.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIKit.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Frames print as numbers in failure messages.
void PrintTo(const CGRect& rect, std::ostream* out)
{
    *out << rect.origin.x << "," << rect.origin.y << " " << rect.size.width << "x" << rect.size.height;
}

namespace {

// The photos of the picture folder: a name, where it was taken, its colour and its pixel size.
struct TestPhoto {
    std::string name;
    double latitude, longitude;
    uint8_t red, green, blue;
    int width, height;
};

const TestPhoto kParis { "IMG_0001.JPG", 48.8566, 2.3522, 40, 200, 60, 400, 300 };
// Taken upright: its page is still laid out for 2048 by 1536.
const TestPhoto kRome { "IMG_0002.JPG", 41.9028, 12.4964, 40, 60, 200, 300, 400 };

std::vector<uint8_t> solidPhoto(const TestPhoto& photo, int width, int height)
{
    photowriter::Pixels pixels { width, height, {} };
    for (int i = 0; i < width * height; ++i)
        pixels.rgb.insert(pixels.rgb.end(), { photo.red, photo.green, photo.blue });
    photowriter::ExifBuilder exif;
    exif.dateTime("2009:06:14 12:00:00").gpsPosition(photo.latitude, photo.longitude);
    return photowriter::encodeJpeg(pixels, 90, { { 0xE1, exif.app1() } });
}

bool near(uint32_t argb, int red, int green, int blue)
{
    const int r = static_cast<int>(argb >> 16 & 0xFF), g = static_cast<int>(argb >> 8 & 0xFF),
              b = static_cast<int>(argb & 0xFF);
    return std::abs(r - red) < 24 && std::abs(g - green) < 24 && std::abs(b - blue) < 24;
}

std::shared_ptr<MKMapView> findMap(const std::shared_ptr<UIView>& view)
{
    if (auto map = std::dynamic_pointer_cast<MKMapView>(view))
        return map;
    for (const auto& child : view->subviews())
        if (auto map = findMap(child))
            return map;
    return nullptr;
}

// Counts the load requests that reach a source after it has been registered, by the load started
// each request with the network bit sends.
class LoadSpy : public NSObject, public LoadStartedObserver, public LoadFinishedObserver {
public:
    void loadStarted(LoadableModel&) override { ++started; }
    void loadFinished(LoadableModel&) override { ++finished; }
    int started = 0;
    int finished = 0;
};

class OpenPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const TestPhoto& photo : { kParis, kRome }) {
            home_.write(photo.name, solidPhoto(photo, photo.width, photo.height));
            home_.writeThumbnail(photo.name, solidPhoto(photo, 160, 120));
        }
    }

    void TearDown() override { host_.reset(); }

    // Launches the application and waits for the scan to put its pins on the map and zoom.
    void launch()
    {
        host_ = std::make_unique<OffscreenHost>(2);
        const char* source = std::getenv("ORVELO_SOURCE_DIR");
        ASSERT_TRUE(source) << "ctest sets ORVELO_SOURCE_DIR";
        ASSERT_TRUE(host_->launch(std::string(source) + "/Resources"));
        // The package names the application's delegate; naming it here also links it in.
        const auto delegate
            = std::dynamic_pointer_cast<OrveloAppDelegate>(UIApplication::sharedApplication()->delegate());
        ASSERT_TRUE(delegate);
        ASSERT_TRUE(delegate->window());
        map_ = findMap(delegate->window());
        ASSERT_TRUE(map_);
        screen_ = std::dynamic_pointer_cast<MyMapController>(map_->delegate());
        ASSERT_TRUE(screen_);
        // The zoom, queued after the pins, hides the toolbar.
        ASSERT_TRUE(
            runMainLoopUntil([this] { return map_->annotations().size() == 2 && navigation()->isToolbarHidden(); }));
        settle(1);
    }

    // Moves the clock on, with a frame drawn every tenth of a second as a host draws them.
    void settle(double seconds)
    {
        for (double done = 0; done + 1e-9 < seconds; done += 0.1) {
            clock_.advance(std::min(0.1, seconds - done));
            host_->draw();
        }
        host_->draw();
    }

    std::shared_ptr<PhotoLocation> record(const TestPhoto& photo) const
    {
        for (const auto& annotation : map_->annotations())
            if (annotation->title() == photo.name)
                return std::dynamic_pointer_cast<PhotoLocation>(annotation);
        return nullptr;
    }

    static CGPoint centreOnScreen(const UIView& view)
    {
        const CGRect box = view.convertRectToView(view.bounds(), nullptr);
        return CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box));
    }

    // Taps the photo's pin, then its callout's button: the browser that opens. The zoom leaves no
    // margin, so the extreme pins stand half off the screen: the map is first centred on the pin.
    std::shared_ptr<PhotoViewController> openPin(const TestPhoto& photo)
    {
        const auto location = record(photo);
        if (!location)
            return nullptr;
        map_->setRegion(MKCoordinateRegionMake(location->coordinate(), MKCoordinateSpanMake(0.5, 0.5)), false);
        host_->draw();
        const auto pin = map_->viewForAnnotation(location);
        if (!pin)
            return nullptr;
        // Pin views are drawn by the map, not among its subviews: their frames are the map's.
        const CGRect box = map_->convertRectToView(pin->frame(), nullptr);
        host_->tap(CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box)));
        host_->draw();
        const auto button = pin->rightCalloutAccessoryView();
        if (!button || !button->window()) {
            ADD_FAILURE() << "no callout button on screen; pin at " << box.origin.x << "," << box.origin.y
                          << " selected " << pin->isSelected();
            return nullptr;
        }
        host_->tap(centreOnScreen(*button));
        return std::dynamic_pointer_cast<PhotoViewController>(navigation()->topViewController());
    }

    std::shared_ptr<UINavigationController> navigation() const { return screen_->navigationController(); }

    uint32_t pixel(CGPoint point) const { return host_->pixelAt(point); }

    TestClock clock_;
    TestHome home_ { "orvelo-open", TestHome::Folders::PicturesAndThumbnails };
    std::unique_ptr<OffscreenHost> host_;
    std::shared_ptr<MKMapView> map_;
    std::shared_ptr<MyMapController> screen_;
};

} // namespace

TEST_F(OpenPhoto, ShowsThePhotoTwoSecondsAfterTheTapAndThePlaceholderWithASpinnerBefore)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto location = record(kRome);
    ASSERT_TRUE(location);
    const double tapped = clock_.now();
    auto browser = openPin(kRome);
    ASSERT_TRUE(browser) << "the callout button opens the browser";

    // Inside the handler the browser asked for the load, before it was pushed.
    const auto source = std::dynamic_pointer_cast<MockPhotoSource>(browser->photoSource());
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isLoading());
    EXPECT_FALSE(source->isLoaded());
    auto spy = std::make_shared<LoadSpy>();
    source->observers().push_back(spy->weakSelf());
    EXPECT_TRUE(navigation()->isNavigationBarHidden());

    // Until the load ends: one page, filling the screen with the placeholder and a spinner.
    settle(1.9);
    EXPECT_EQ(browser->title(), kRome.name);
    const auto page = browser->currentPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->photo(), nullptr);
    EXPECT_TRUE(page->isShowingPlaceholder());
    EXPECT_TRUE(page->showsActivity());
    EXPECT_EQ(page->convertRectToView(page->bounds(), nullptr), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(browser->pageAtIndex(1), nullptr);
    EXPECT_FALSE(browser->previousButton()->isEnabled());
    EXPECT_FALSE(browser->nextButton()->isEnabled());
    for (const auto& item : browser->toolbar()->items())
        EXPECT_TRUE(item->systemItem()) << "no button to see all photos";
    EXPECT_TRUE(near(pixel(CGPointMake(120, 210)), 56, 56, 61))
        << std::hex << pixel(CGPointMake(120, 210)) << ": the placeholder";
    EXPECT_TRUE(near(pixel(CGPointMake(20, 100)), 0, 0, 0)) << "black around it";

    // 2.0 seconds after the tap: the photo, on a 4:3 page across the screen, whatever its shape.
    clock_.advance(tapped + MockPhotoSource::fakeLoadSeconds - clock_.now());
    host_->draw();
    EXPECT_EQ(spy->finished, 1);
    EXPECT_EQ(spy->started, 0) << "the handler's request was the only one";
    ASSERT_TRUE(browser->currentPhoto());
    EXPECT_EQ(*browser->currentPhoto()->urlForVersion(PhotoVersion::Large), *location->photoURL());
    EXPECT_EQ(browser->currentPage()->shownURL(), location->photoURL());
    EXPECT_FALSE(browser->currentPage()->showsActivity());
    EXPECT_EQ(browser->currentPage()->statusText(), "");
    EXPECT_TRUE(browser->currentPage()->captionLabel()->isHidden()) << "no caption";
    EXPECT_EQ(browser->currentPage()->convertRectToView(browser->currentPage()->bounds(), nullptr),
        CGRectMake(0, 120, 320, 240));
    EXPECT_EQ(browser->title(), kRome.name) << "never \"1 of 1\"";
    EXPECT_TRUE(near(pixel(CGPointMake(160, 240)), kRome.red, kRome.green, kRome.blue))
        << std::hex << pixel(CGPointMake(160, 240));
    EXPECT_TRUE(near(pixel(CGPointMake(160, 100)), 0, 0, 0)) << "black above the page";

    settle(5);
    EXPECT_EQ(spy->started, 0) << "a loaded source is not asked again";
    EXPECT_EQ(browser->title(), kRome.name);
}

TEST_F(OpenPhoto, BarsToggleAndBackBeforeTheLoadEndsLeavesNothingAlive)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    std::weak_ptr<PhotoViewController> watchBrowser;
    std::weak_ptr<PhotoSource> watchSource;
    std::weak_ptr<PhotoItem> watchPhoto;
    const double tapped = clock_.now();
    {
        auto browser = openPin(kParis);
        ASSERT_TRUE(browser);
        watchBrowser = browser;
        auto source = std::dynamic_pointer_cast<MockPhotoSource>(browser->photoSource());
        ASSERT_TRUE(source && source->pendingPhotos() && source->pendingPhotos()->size() == 1);
        watchSource = source;
        watchPhoto = source->pendingPhotos()->front();
    }
    settle(UINavigationController::transitionSeconds);
    auto application = UIApplication::sharedApplication();

    // The first single tap hides the status bar and the toolbar; the navigation bar stays hidden.
    host_->tap(CGPointMake(160, 240));
    settle(PhotoBrowserController::singleTapDelay);
    EXPECT_TRUE(application->isStatusBarHidden());
    EXPECT_TRUE(watchBrowser.lock()->toolbar()->isHidden());
    EXPECT_TRUE(navigation()->isNavigationBarHidden());
    // The second shows them all, the navigation bar with the title and its back button.
    host_->tap(CGPointMake(160, 240));
    settle(PhotoBrowserController::singleTapDelay);
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_FALSE(watchBrowser.lock()->toolbar()->isHidden());
    auto bar = navigation()->navigationBar();
    ASSERT_FALSE(navigation()->isNavigationBarHidden());
    const CGRect back = bar->convertRectToView(bar->backButtonRect(), nullptr);
    ASSERT_GT(back.size.width, 0);

    host_->tap(CGPointMake(CGRectGetMidX(back), CGRectGetMidY(back)));
    settle(UINavigationController::transitionSeconds + 0.1);
    ASSERT_LT(clock_.now() - tapped, MockPhotoSource::fakeLoadSeconds) << "back before the load ends";
    EXPECT_EQ(navigation()->topViewController(), screen_);
    EXPECT_TRUE(navigation()->isNavigationBarHidden()) << "the map screen hides it again";
    EXPECT_TRUE(watchBrowser.expired());
    EXPECT_FALSE(watchSource.expired()) << "the pending load holds its source";

    clock_.advance(tapped + MockPhotoSource::fakeLoadSeconds - clock_.now());
    EXPECT_TRUE(watchSource.expired()) << "freed once its load has completed, unobserved";
    EXPECT_TRUE(watchPhoto.expired());
}

TEST_F(OpenPhoto, EveryOpeningBuildsAfreshAndWaitsAgain)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    auto first = openPin(kParis);
    ASSERT_TRUE(first);
    std::weak_ptr<PhotoSource> firstSource = first->photoSource();
    settle(MockPhotoSource::fakeLoadSeconds);
    ASSERT_FALSE(first->currentPage()->isShowingPlaceholder());
    navigation()->popViewControllerAnimated(true);
    first.reset();
    settle(1);
    EXPECT_TRUE(firstSource.expired());

    const double tapped = clock_.now();
    auto second = openPin(kParis);
    ASSERT_TRUE(second);
    EXPECT_NE(second->photoSource(), nullptr);
    settle(MockPhotoSource::fakeLoadSeconds - 0.1);
    EXPECT_TRUE(second->currentPage()->isShowingPlaceholder()) << "the full wait again";
    clock_.advance(tapped + MockPhotoSource::fakeLoadSeconds - clock_.now());
    EXPECT_FALSE(second->currentPage()->isShowingPlaceholder());
}

TEST_F(OpenPhoto, PhotoFileGoneShowsErrorOverTheThumbnailOrThePlaceholder)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    struct Case {
        const char* name;
        bool thumbnailLeft;
    };
    for (const Case c : { Case { "thumbnail left", true }, Case { "both gone", false } }) {
        const TestPhoto& photo = c.thumbnailLeft ? kParis : kRome;
        fs::remove(home_.pictures() / photo.name);
        if (!c.thumbnailLeft)
            fs::remove(home_.thumbnail(photo.name));
        auto browser = openPin(photo);
        ASSERT_TRUE(browser) << c.name;
        settle(MockPhotoSource::fakeLoadSeconds);
        const auto page = browser->currentPage();
        EXPECT_EQ(page->statusText(), "Error") << c.name;
        EXPECT_FALSE(page->showsActivity()) << c.name;
        if (c.thumbnailLeft)
            EXPECT_EQ(page->shownURL(), record(photo)->smallPhotoURL()) << c.name;
        else
            EXPECT_TRUE(page->isShowingPlaceholder()) << c.name;
        navigation()->popViewControllerAnimated(false);
    }
}

TEST_F(OpenPhoto, AReusedPinViewOpensThePhotoOfThePinTapped)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // Show only Paris, then only Rome: Rome's pin is Paris's view, reused.
    const auto paris = record(kParis);
    const auto rome = record(kRome);
    map_->setRegion(MKCoordinateRegionMake(paris->coordinate(), MKCoordinateSpanMake(0.5, 0.5)), false);
    host_->draw();
    const auto parisView = map_->viewForAnnotation(paris);
    ASSERT_TRUE(parisView);
    ASSERT_FALSE(map_->viewForAnnotation(rome));
    // Out at sea, neither is in sight.
    map_->setRegion(MKCoordinateRegionMake(CLLocationCoordinate2DMake(45, -30), MKCoordinateSpanMake(0.5, 0.5)), false);
    host_->draw();
    ASSERT_FALSE(map_->viewForAnnotation(paris));
    map_->setRegion(MKCoordinateRegionMake(rome->coordinate(), MKCoordinateSpanMake(0.5, 0.5)), false);
    host_->draw();
    ASSERT_EQ(map_->viewForAnnotation(rome), parisView) << "the map reused the view";

    auto browser = openPin(kRome);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->title(), kRome.name);
    settle(MockPhotoSource::fakeLoadSeconds);
    EXPECT_EQ(browser->currentPage()->shownURL(), rome->photoURL());
}
