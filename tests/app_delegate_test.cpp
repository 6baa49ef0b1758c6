// ctest-labels: unit threads
// Start-up: the application launched from its package as main launches it, on a home whose
// picture folder holds photos; the application delegate's launch and its teardown.

#include "Display/OffscreenHost.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSOperationQueue.h"
#include "LogLines.h"
#include "MyMapController.h"
#include "OrveloAppDelegate.h"
#include "TeardownProbe.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIKit.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fresh application home whose picture folder holds three geotagged photos and a JPG without
// an EXIF block (which the EXIF reader would have things to say about, were its debug switch on).
class Home : public TestHome {
public:
    Home()
        : TestHome("orvelo-launch")
    {
        const struct {
            const char* name;
            double latitude, longitude;
        } photos[]
            = { { "IMG_0001.JPG", 45.80, 15.97 }, { "IMG_0002.JPG", 48.85, 2.35 }, { "IMG_0003.JPG", 40.71, -74.0 } };
        for (const auto& photo : photos)
            writeGeotaggedPhoto(photo.name, photo.latitude, photo.longitude);
        write("IMG_0004.JPG", photowriter::encodeJpeg(photowriter::testPattern(16, 12, 2)));
    }
};

std::string packageFolder()
{
    const char* source = std::getenv("ORVELO_SOURCE_DIR");
    return source ? std::string(source) + "/Resources" : std::string("Resources");
}

/// The navigation controller whose view is the window's content.
UINavigationController* navigationIn(const UIWindow& window)
{
    if (window.subviews().size() != 1)
        return nullptr;
    return dynamic_cast<UINavigationController*>(window.subviews()[0]->nextResponder());
}

/// Waits for the end of the map screen's first scan: its zoom hides the toolbar.
bool waitForTheZoom(const UINavigationController& navigation, size_t records)
{
    auto screen = std::dynamic_pointer_cast<MyMapController>(navigation.viewControllers().front());
    return screen && runMainLoopUntil([&] {
        return navigation.isToolbarHidden() && screen->myMap()->annotations().size() == records;
    });
}

} // namespace

TEST(Launch, AsMainLaunchesTheMapScreenScansThePhotosAndZoomsToThem)
{
    ASSERT_TRUE(std::getenv("ORVELO_SOURCE_DIR")) << "ctest sets the source folder";
    Home home;
    TestClock clock;
    OffscreenHost host(2);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host.launch(packageFolder()));

    auto application = UIApplication::sharedApplication();
    auto delegate = std::dynamic_pointer_cast<OrveloAppDelegate>(application->delegate());
    ASSERT_TRUE(delegate) << "the interface file names the delegate";
    ASSERT_TRUE(delegate->window()) << "and connects its window";
    EXPECT_EQ(application->keyWindow(), delegate->window());
    EXPECT_FALSE(delegate->window()->isHidden());
    EXPECT_EQ(delegate->window()->frame(), CGRectMake(0, 0, 320, 480));

    UINavigationController* navigation = navigationIn(*delegate->window());
    ASSERT_TRUE(navigation) << "the window shows the navigation controller's view";
    ASSERT_EQ(navigation->viewControllers().size(), 1u) << "the map screen alone, as the root";
    auto screen = std::dynamic_pointer_cast<MyMapController>(navigation->viewControllers()[0]);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationController().get(), navigation);

    ASSERT_TRUE(waitForTheZoom(*navigation, 3));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesStartingWith(log, "Progress: ").size(), 4u);
    EXPECT_NE(log.find("Progress: 1.00\n"), std::string::npos);
    EXPECT_NE(log.find("40.7100, 48.8500\n"), std::string::npos);
    EXPECT_NE(log.find("44.7800, -29.0150, 8.1400, 89.9700\n"), std::string::npos);
    EXPECT_EQ(linesStartingWith(log, "ExifReader").size(), 0u) << "the EXIF reader's debug switch is off";

    auto map = screen->myMap();
    ASSERT_EQ(map->annotations().size(), 3u) << "one pin per photo";
    EXPECT_EQ(map->region(), screen->calculateRegionForAnnotations(*screen->locations()));

    clock.advance(1);
    host.draw();
    host.writePNG(testing::TempDir() + "launch.png");
    for (const auto& annotation : map->annotations())
        EXPECT_TRUE(map->viewForAnnotation(annotation)) << "every pin in the region";
}

TEST(Launch, TheDelegateLaunchesTheSameWhateverApplicationObjectItIsGiven)
{
    for (bool givenNone : { true, false }) {
        SCOPED_TRACE(givenNone ? "no application object" : "the shared application");
        Home home;
        TestClock clock;
        OffscreenHost host(2);
        auto delegate = std::dynamic_pointer_cast<OrveloAppDelegate>(NSCreateObjectOfClassNamed("OrveloAppDelegate"));
        ASSERT_TRUE(delegate);
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
        ASSERT_TRUE(NSSetOutlet("OrveloAppDelegate", *delegate, "window", window));
        EXPECT_EQ(delegate->window(), window);

        delegate->applicationDidFinishLaunching(givenNone ? nullptr : UIApplication::sharedApplication());
        EXPECT_TRUE(window->isKeyWindow());
        UINavigationController* navigation = navigationIn(*window);
        ASSERT_TRUE(navigation);
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<MyMapController>(navigation->viewControllers()[0]));
        EXPECT_TRUE(waitForTheZoom(*navigation, 3));
    }
}

TEST(Launch, TeardownLetsGoOfTheNavigationControllerTheMapScreenAndThenTheWindow)
{
    // The map screen says when it goes through a probe record it is the last holder of, the
    // window through its own destructor. (The navigation controller holds the map screen, so it
    // cannot outlive it: the screen going before the window shows the order.)
    TeardownLog log;
    {
        Home home;
        TestClock clock;
        OffscreenHost host(2);
        auto delegate = std::make_shared<OrveloAppDelegate>();
        auto window = std::make_shared<Probe<UIWindow>>("window");
        window->setFrame(CGRectMake(0, 0, 320, 480));
        delegate->setWindow(window);
        delegate->applicationDidFinishLaunching(UIApplication::sharedApplication());
        UINavigationController* navigation = navigationIn(*window);
        ASSERT_TRUE(navigation);
        ASSERT_TRUE(waitForTheZoom(*navigation, 3));
        std::weak_ptr<UIViewController> screen = navigation->viewControllers()[0];
        std::weak_ptr<UIViewController> navigationWatch
            = std::static_pointer_cast<UIViewController>(navigation->shared_from_this());
        std::static_pointer_cast<MyMapController>(screen.lock())
            ->setLocations(std::make_shared<const PhotoLocationArray>(
                PhotoLocationArray { std::make_shared<Probe<PhotoLocation>>("map screen", 0, 0) }));
        NSOperationQueue::waitUntilAllQueuesAreIdle();
        clock.advance(0); // the finished scan's hand-back lets go of the screen
        UIApplication::sharedApplication()->setKeyWindow(nullptr);
        window.reset();

        EXPECT_TRUE(log.names().empty());
        delegate.reset();
        EXPECT_TRUE(navigationWatch.expired());
        EXPECT_TRUE(screen.expired());
        EXPECT_EQ(log.names(), (std::vector<std::string> { "map screen", "window" }));
    }
}
