// ctest-labels: unit threads
// The map screen: its view and bars, the scan on the queue's thread with its progress, the pins
// and their views, the zoom to the records, the return from a pushed screen, memory warnings and
// the teardown. Every test runs in an application home of its own (ORVELO_HOME) whose picture
// folder it fills with photos made by the project's photo writer, and shows the screen in a
// window as the application delegate does, drawn by an off-screen host.

#include "Display/OffscreenHost.h"
#include "Foundation/NSOperationQueue.h"
#include "LogLines.h"
#include "MapKit/MKCalloutView.h"
#include "MyMapController.h"
#include "TeardownProbe.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIKit.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDateTime = TestHome::kPhotoDateTime;

// A fresh application home whose picture folder the test fills.
class Home : public TestHome {
public:
    Home()
        : TestHome("orvelo-map")
    {
    }

    void photo(const std::string& name, double latitude, double longitude) const
    {
        writeGeotaggedPhoto(name, latitude, longitude, 3);
    }
    /// A JPG without GPS tags, and a file that is not a JPG: entries that yield no record.
    void otherEntries() const
    {
        write("IMG_0100.JPG", photowriter::encodeJpeg(photowriter::testPattern(16, 12, 5)));
        write("notes.txt", { 'h', 'i' });
    }
};

// The map screen with a record of what reaches the main thread, and when.
class RecordingMapController : public MyMapController {
public:
    struct Progress {
        float value;
        float bar; // the progress bar's value after it was set
        size_t pins; // annotations on the map at that moment
        bool toolbarShown;
    };
    struct Zoom {
        size_t pins;
        bool toolbarShownBefore;
        bool toolbarShownAfter;
    };

    void loadView() override
    {
        ++loads;
        MyMapController::loadView();
    }
    void setProgress(float progress) override
    {
        MyMapController::setProgress(progress);
        progress_.push_back({ progress, progressBar()->progress(), myMap()->annotations().size(), toolbarShown() });
    }
    void zoomiraj(std::shared_ptr<const PhotoLocationArray> locations) override
    {
        const size_t pins = myMap()->annotations().size();
        const bool before = toolbarShown();
        MyMapController::zoomiraj(std::move(locations));
        zooms.push_back({ pins, before, toolbarShown() });
    }

    /// The progress bar the screen put on the toolbar last.
    std::shared_ptr<UIProgressView> progressBar() const
    {
        std::shared_ptr<UIProgressView> bar;
        for (const auto& subview : navigationController()->toolbar()->subviews())
            if (auto found = std::dynamic_pointer_cast<UIProgressView>(subview))
                bar = found;
        return bar;
    }
    bool toolbarShown() const { return !navigationController()->isToolbarHidden(); }

    int loads = 0;
    std::vector<Progress> progress_;
    std::vector<Zoom> zooms;
};

// The screen in a window, as the application delegate puts it there.
struct Screen {
    TestClock clock;
    OffscreenHost host { 2 };
    std::shared_ptr<RecordingMapController> controller = std::make_shared<RecordingMapController>();
    std::shared_ptr<UINavigationController> navigation = UINavigationController::initWithRootViewController(controller);
    std::shared_ptr<UIWindow> window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));

    void show()
    {
        window->addSubview(navigation->view());
        window->makeKeyAndVisible();
    }

    /// Runs the main run loop until the screen has zoomed this many times.
    void waitForZoom(size_t zooms = 1)
    {
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->zooms.size() >= zooms; }));
    }

    /// Lets the region's animation end and draws the screen.
    void settle()
    {
        clock.advance(1);
        host.draw();
    }
};

// The two lines of the region computation: the lines right after the last progress line that
// consist of numbers and commas.
std::vector<std::string> regionLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty() && line.find_first_not_of("0123456789.,- ") == std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// ---- Building the screen ----

TEST(MapScreen, BuildsAFullScreenMapAndSetsUpTheBarsWithAnEmptyProgressBar)
{
    Home home;
    Screen screen;
    screen.show();
    auto& controller = *screen.controller;

    auto map = controller.myMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(controller.view(), map) << "the map is the screen's whole view";
    EXPECT_EQ(map->delegate().get(), static_cast<MKMapViewDelegate*>(&controller));
    EXPECT_EQ(map->frame(), CGRectMake(0, 0, 320, 460)) << "the application frame's size, under the status bar";
    EXPECT_EQ(controller.loads, 1);

    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyle::BlackTranslucent);
    auto toolbar = screen.navigation->toolbar();
    EXPECT_EQ(toolbar->barStyle(), UIBarStyle::Black);
    EXPECT_TRUE(toolbar->isTranslucent());
    EXPECT_TRUE(screen.navigation->isNavigationBarHidden());
    EXPECT_FALSE(screen.navigation->isToolbarHidden());
    EXPECT_TRUE(toolbar->items().empty()) << "the bar is a plain subview, not an item";
    auto bar = controller.progressBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->progressViewStyle(), UIProgressViewStyle::Bar);
    EXPECT_EQ(bar->frame(), CGRectMake(40, 17, 240, 40));
    EXPECT_EQ(bar->progress(), 0.0f);
    ASSERT_TRUE(controller.operationQueue());

    screen.waitForZoom();
}

// ---- The scan, its progress, the pins and the zoom ----

TEST(MapScreen, ReportsEveryEntryThenAddsThePinsThenZooms)
{
    Home home;
    home.photo("IMG_0001.JPG", 45.80, 15.97);
    home.photo("IMG_0002.JPG", 45.82, 16.01);
    home.photo("IMG_0003.JPG", 46.05, 14.51);
    home.otherEntries(); // five entries, three records
    Screen screen;
    testing::internal::CaptureStderr();
    screen.show();
    screen.waitForZoom();
    const std::string log = testing::internal::GetCapturedStderr();

    // One line and one bar update per entry, in order; entries without a record count alike.
    EXPECT_EQ(linesStartingWith(log, "Progress: "),
        (std::vector<std::string> {
            "Progress: 0.20", "Progress: 0.40", "Progress: 0.60", "Progress: 0.80", "Progress: 1.00" }));
    const auto& progress = screen.controller->progress_;
    ASSERT_EQ(progress.size(), 5u);
    for (size_t k = 0; k < progress.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(progress[k].value, static_cast<float>(k + 1) / 5.0f);
        EXPECT_EQ(progress[k].bar, progress[k].value);
        EXPECT_EQ(progress[k].pins, 0u) << "every progress value reaches the bar before the pins";
        EXPECT_TRUE(progress[k].toolbarShown);
    }
    EXPECT_EQ(screen.controller->progressBar()->progress(), 1.0f) << "the bar ends full";

    // Then all pins in one call, then the zoom.
    ASSERT_EQ(screen.controller->zooms.size(), 1u);
    EXPECT_EQ(screen.controller->zooms[0].pins, 3u) << "the pins are on the map when the zoom starts";
    EXPECT_TRUE(screen.controller->zooms[0].toolbarShownBefore);
    EXPECT_FALSE(screen.controller->zooms[0].toolbarShownAfter);

    auto map = screen.controller->myMap();
    auto locations = screen.controller->locations();
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->size(), 3u);
    ASSERT_EQ(map->annotations().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(map->annotations()[i], (*locations)[i]) << "the records themselves, in the scan's order";

    // The region lines come after the progress lines, and the map holds the region they print.
    EXPECT_LT(log.rfind("Progress: "), log.find("45.8000, 46.0500"));
    EXPECT_EQ(regionLines(log), (std::vector<std::string> { "45.8000, 46.0500", "45.9250, 15.2600, 0.2500, 1.5000" }));
    const MKCoordinateRegion region = map->region();
    EXPECT_EQ(region, screen.controller->calculateRegionForAnnotations(*locations));

    // Set animated: the picture gets there a moment later, with every pin in sight.
    const CGPoint middle { 160, 250 };
    const CGPoint centre = map->convertCoordinate(region.center, nullptr);
    EXPECT_GT(std::hypot(centre.x - middle.x, centre.y - middle.y), 1);
    screen.settle();
    const CGPoint shown = map->convertCoordinate(region.center, nullptr);
    EXPECT_NEAR(shown.x, middle.x, 0.01);
    EXPECT_NEAR(shown.y, middle.y, 0.01);
    for (const auto& record : *locations)
        EXPECT_TRUE(map->viewForAnnotation(record));
}

TEST(MapScreen, AnEmptyFolderGivesNoProgressAndNoPinsButTheToolbarStillGoes)
{
    Home home;
    Screen screen;
    testing::internal::CaptureStderr();
    screen.show();
    screen.waitForZoom();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(linesStartingWith(log, "Progress: ").empty());
    EXPECT_TRUE(screen.controller->progress_.empty());
    EXPECT_EQ(screen.controller->progressBar()->progress(), 0.0f);
    EXPECT_TRUE(screen.controller->myMap()->annotations().empty());
    ASSERT_TRUE(screen.controller->locations());
    EXPECT_TRUE(screen.controller->locations()->empty());
    EXPECT_TRUE(screen.navigation->isToolbarHidden());
    EXPECT_EQ(regionLines(log), (std::vector<std::string> { "0.0000, 0.0000", "0.0000, 0.0000, 0.0000, 0.0000" }));
    EXPECT_EQ(screen.controller->myMap()->region(), MKCoordinateRegionMake({ 0, 0 }, { 0, 0 }));
}

TEST(MapScreen, TheRegionOfTheRecordsInSinglePrecisionWithZeroAsNotYetSet)
{
    struct Case {
        std::vector<std::pair<double, double>> records;
        std::string first;
        std::string second;
        double latitude, longitude, latitudeSpan, longitudeSpan;
    };
    const Case cases[] = {
        { {}, "0.0000, 0.0000", "0.0000, 0.0000, 0.0000, 0.0000", 0, 0, 0, 0 },
        { { { 10.1, 20.2 } }, "10.1000, 10.1000", "10.1000, 20.2000, 0.0000, 0.0000", 10.100000381469727,
            20.200000762939453, 0, 0 },
        { { { 10.1, 20.2 }, { 10.1, 20.2 }, { 10.1, 20.2 } }, "10.1000, 10.1000", "10.1000, 20.2000, 0.0000, 0.0000",
            10.100000381469727, 20.200000762939453, 0, 0 },
        { { { -10, -20 }, { 30, 40 } }, "-10.0000, 30.0000", "10.0000, 10.0000, 40.0000, 60.0000", 10, 10, 40, 60 },
        { { { 45.1, 13.7 }, { 45.2, 13.9 } }, "45.1000, 45.2000", "45.1500, 13.8000, 0.1000, 0.2000",
            45.150001525878906, 13.799999237060547, 0.10000228881835938, 0.19999980926513672 },
        { { { 10, 5 }, { 0, 6 }, { 20, 7 } }, "20.0000, 20.0000", "20.0000, 6.0000, 0.0000, 2.0000", 20, 6, 0, 2 },
        { { { 10, 5 }, { 20, 6 }, { 0, 7 } }, "0.0000, 20.0000", "10.0000, 6.0000, 20.0000, 2.0000", 10, 6, 20, 2 },
        { { { 0, 5 }, { 10, 6 }, { 20, 7 } }, "10.0000, 20.0000", "15.0000, 6.0000, 10.0000, 2.0000", 15, 6, 10, 2 },
        { { { 0, 0 } }, "0.0000, 0.0000", "0.0000, 0.0000, 0.0000, 0.0000", 0, 0, 0, 0 },
        { { { 0, 0 }, { 10, 20 } }, "10.0000, 10.0000", "10.0000, 20.0000, 0.0000, 0.0000", 10, 20, 0, 0 },
        { { { -0.0, 5 }, { 10, 6 } }, "10.0000, 10.0000", "10.0000, 5.5000, 0.0000, 1.0000", 10, 5.5, 0, 1 },
        { { { 1, 179 }, { 2, -179 } }, "1.0000, 2.0000", "1.5000, 0.0000, 1.0000, 358.0000", 1.5, 0, 1, 358 },
        { { { -80, 0.5 }, { 80, 1.5 } }, "-80.0000, 80.0000", "0.0000, 1.0000, 160.0000, 1.0000", 0, 1, 160, 1 },
    };
    auto controller = std::make_shared<MyMapController>();
    for (const Case& c : cases) {
        PhotoLocationArray records;
        std::ostringstream name;
        for (const auto& [latitude, longitude] : c.records) {
            records.push_back(PhotoLocation::initWithLatitude(latitude, longitude));
            name << "(" << latitude << ", " << longitude << ") ";
        }
        SCOPED_TRACE(name.str());
        testing::internal::CaptureStderr();
        const MKCoordinateRegion region = controller->calculateRegionForAnnotations(records);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.first + "\n" + c.second + "\n");
        EXPECT_EQ(region.center.latitude, c.latitude);
        EXPECT_EQ(region.center.longitude, c.longitude);
        EXPECT_EQ(region.span.latitudeDelta, c.latitudeSpan);
        EXPECT_EQ(region.span.longitudeDelta, c.longitudeSpan);
    }
}

// ---- Pin views ----

TEST(MapScreen, PinViewsAreReusedAndEveryOneGetsACalloutAndANewButton)
{
    Home home;
    home.photo("IMG_0001.JPG", 45.80, 15.97);
    home.photo("IMG_0002.JPG", 45.81, 15.99);
    home.photo("IMG_0003.JPG", 45.79, 15.95);
    home.photo("IMG_0004.JPG", 35.68, 139.69);
    home.photo("IMG_0005.JPG", 35.70, 139.75); // apart from the other on the map: 40 points
    Screen screen;
    screen.show();
    screen.waitForZoom();
    screen.settle();
    auto map = screen.controller->myMap();
    const auto records = *screen.controller->locations();
    ASSERT_EQ(records.size(), 5u);

    auto expectPinView = [&](const std::shared_ptr<PhotoLocation>& record) {
        auto view = std::dynamic_pointer_cast<MKPinAnnotationView>(map->viewForAnnotation(record));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->annotation(), record);
        EXPECT_EQ(view->reuseIdentifier(), "myAnnotation");
        EXPECT_TRUE(view->canShowCallout());
        auto button = std::dynamic_pointer_cast<UIButton>(view->rightCalloutAccessoryView());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->buttonType(), UIButtonType::DetailDisclosure);
    };
    // The zoom's region holds them all.
    std::set<MKAnnotationView*> views;
    std::set<std::shared_ptr<UIView>> buttons; // held, so that no new one can take an old one's place
    for (const auto& record : records) {
        expectPinView(record);
        views.insert(map->viewForAnnotation(record).get());
        buttons.insert(map->viewForAnnotation(record)->rightCalloutAccessoryView());
    }

    // Zagreb alone, then Tokyo alone, then Zagreb again: the pins that come into sight get views
    // that showed other photos before, each with a button it never had; pins that stay in sight
    // keep their view and its button.
    std::map<size_t, std::pair<MKAnnotationView*, UIView*>> shown;
    for (size_t i = 0; i < records.size(); ++i)
        shown[i] = { map->viewForAnnotation(records[i]).get(),
            map->viewForAnnotation(records[i])->rightCalloutAccessoryView().get() };
    for (const MKCoordinateRegion& region : { MKCoordinateRegionMake({ 45.8, 15.97 }, { 0.1, 0.1 }),
             MKCoordinateRegionMake({ 35.69, 139.72 }, { 0.1, 0.1 }),
             MKCoordinateRegionMake({ 45.8, 15.97 }, { 0.1, 0.1 }) }) {
        map->setRegion(region, false);
        screen.host.draw();
        const bool zagreb = region.center.latitude > 40;
        std::map<size_t, std::pair<MKAnnotationView*, UIView*>> now;
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            auto view = map->viewForAnnotation(records[i]);
            if ((i < 3) != zagreb) {
                EXPECT_FALSE(view) << "out of sight";
                continue;
            }
            expectPinView(records[i]);
            now[i] = { view.get(), view->rightCalloutAccessoryView().get() };
            if (shown.count(i)) {
                EXPECT_EQ(now[i], shown[i]) << "stayed in sight";
                continue;
            }
            EXPECT_EQ(views.count(view.get()), 1u) << "a reused view";
            EXPECT_TRUE(buttons.insert(view->rightCalloutAccessoryView()).second) << "with a new button";
        }
        shown = now;
    }
    EXPECT_EQ(views.size(), 5u) << "no view was made after the first five";

    // A reused view's callout shows the record it was asked for.
    map->setRegion(MKCoordinateRegionMake({ 35.69, 139.72 }, { 0.1, 0.1 }), false);
    screen.host.draw();
    const CGPoint tip = map->convertCoordinate(records[4]->coordinate(), nullptr);
    screen.host.tap(CGPointMake(tip.x, tip.y - 19));
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(map->selectedAnnotations()[0], records[4]);
    std::shared_ptr<MKCalloutView> callout;
    for (const auto& subview : map->subviews())
        if (auto found = std::dynamic_pointer_cast<MKCalloutView>(subview))
            callout = found;
    ASSERT_TRUE(callout);
    EXPECT_FALSE(callout->isHidden());
    EXPECT_EQ(callout->title(), "IMG_0005.JPG");
    EXPECT_EQ(callout->subtitle(), kDateTime + std::string(1, '\0')) << "the EXIF text as stored";
    EXPECT_EQ(callout->accessory(), map->viewForAnnotation(records[4])->rightCalloutAccessoryView());
    screen.host.draw();
    screen.host.writePNG(testing::TempDir() + "map-screen-callout.png");
}

// ---- Other screens over the map, and memory warnings ----

TEST(MapScreen, ReturningFromAPushedScreenHidesTheNavigationBarAtOnceAndKeepsTheMap)
{
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        Home home;
        home.photo("IMG_0001.JPG", 45.80, 15.97);
        home.photo("IMG_0002.JPG", 46.05, 14.51);
        Screen screen;
        screen.show();
        screen.waitForZoom();
        screen.settle();
        auto map = screen.controller->myMap();
        const MKCoordinateRegion region = map->region();

        // A screen over the map that shows the navigation bar, as the photo browser does.
        testing::internal::CaptureStderr();
        auto covering = UIViewController::init();
        screen.navigation->pushViewController(covering, animated);
        screen.navigation->setNavigationBarHidden(false, false);
        screen.clock.advance(1);
        screen.navigation->popViewControllerAnimated(animated);
        EXPECT_TRUE(screen.navigation->isNavigationBarHidden()) << "at once, before any animation ran";
        screen.settle();
        NSOperationQueue::waitUntilAllQueuesAreIdle();
        screen.clock.advance(0);

        EXPECT_TRUE(linesStartingWith(testing::internal::GetCapturedStderr(), "Progress").empty()) << "no scan";
        EXPECT_EQ(screen.controller->loads, 1);
        EXPECT_EQ(screen.controller->myMap(), map);
        EXPECT_EQ(map->annotations().size(), 2u);
        EXPECT_EQ(map->region(), region);
        EXPECT_TRUE(screen.navigation->isToolbarHidden());
        EXPECT_EQ(screen.controller->zooms.size(), 1u);
    }
}

TEST(MapScreen, AMemoryWarningWhileTheMapIsOnScreenChangesNothing)
{
    Home home;
    home.photo("IMG_0001.JPG", 45.80, 15.97);
    Screen screen;
    screen.show();
    screen.waitForZoom();
    auto map = screen.controller->myMap();
    auto queue = screen.controller->operationQueue();
    auto locations = screen.controller->locations();

    UIViewController::broadcastMemoryWarning();
    NSOperationQueue::waitUntilAllQueuesAreIdle();
    screen.clock.advance(1);
    EXPECT_TRUE(screen.controller->isViewLoaded());
    EXPECT_EQ(screen.controller->loads, 1);
    EXPECT_EQ(screen.controller->myMap(), map);
    EXPECT_EQ(screen.controller->operationQueue(), queue);
    EXPECT_EQ(screen.controller->locations(), locations);
    EXPECT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(screen.controller->zooms.size(), 1u);
}

TEST(MapScreen, AMemoryWarningWhileCoveredGivesANewMapAndASecondFullScanOnReturn)
{
    Home home;
    home.photo("IMG_0001.JPG", 45.80, 15.97);
    home.photo("IMG_0002.JPG", 46.05, 14.51);
    home.otherEntries();
    Screen screen;
    screen.show();
    screen.waitForZoom();
    screen.settle();
    auto firstMap = screen.controller->myMap();
    auto firstBar = screen.controller->progressBar();
    auto firstQueue = screen.controller->operationQueue();
    auto firstLocations = screen.controller->locations();

    screen.navigation->pushViewController(UIViewController::init(), true);
    screen.clock.advance(1);
    UIViewController::broadcastMemoryWarning();
    EXPECT_FALSE(screen.controller->isViewLoaded()) << "a covered screen's view is unloaded";
    EXPECT_EQ(screen.controller->myMap(), firstMap) << "the fields keep what they hold";
    EXPECT_EQ(screen.controller->locations(), firstLocations);

    testing::internal::CaptureStderr();
    screen.navigation->popViewControllerAnimated(true);
    EXPECT_EQ(screen.controller->loads, 2);
    auto secondMap = screen.controller->myMap();
    EXPECT_NE(secondMap, firstMap);
    EXPECT_EQ(screen.controller->view(), secondMap);
    EXPECT_TRUE(secondMap->annotations().empty()) << "a new map, without pins";
    EXPECT_FALSE(screen.navigation->isToolbarHidden()) << "the toolbar is back";
    auto secondBar = screen.controller->progressBar();
    EXPECT_NE(secondBar, firstBar);
    EXPECT_EQ(secondBar->progress(), 0.0f);
    EXPECT_NE(screen.controller->operationQueue(), firstQueue);

    screen.waitForZoom(2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesStartingWith(log, "Progress: ").size(), 4u) << "a second, full scan";
    EXPECT_EQ(regionLines(log).size(), 2u);
    EXPECT_EQ(secondMap->annotations().size(), 2u) << "its pins go to the new map";
    EXPECT_EQ(firstMap->annotations().size(), 2u);
    EXPECT_NE(screen.controller->locations(), firstLocations);
    EXPECT_EQ(secondBar->progress(), 1.0f);
    EXPECT_TRUE(screen.navigation->isToolbarHidden());
    EXPECT_EQ(secondMap->region(), firstMap->region());
    EXPECT_EQ(screen.controller->zooms[1].pins, 2u);
}

// ---- Teardown ----

TEST(MapScreen, TeardownGivesUpTheProgressBarTheMapAndTheRecordsInOrderAndThenTheBase)
{
    // Each of the screen's fields is made the last holder of an object that says when it goes:
    // the progress bar holds a probe view, the map a probe annotation, the records array probe
    // records, and the base's view is a probe view. (The queue's release, between the bar and
    // the map, shows nothing.)
    TeardownLog log;
    {
        Home home;
        Screen screen;
        screen.show();
        screen.waitForZoom();
        auto& controller = *screen.controller;

        auto bar = controller.progressBar();
        bar->removeFromSuperview();
        bar->addSubview(std::make_shared<Probe<UIView>>("progress bar"));
        auto map = controller.myMap();
        map->removeFromSuperview();
        map->addAnnotation(std::make_shared<Probe<PhotoLocation>>("map", 45.8, 15.97));
        controller.setLocations(std::make_shared<const PhotoLocationArray>(
            PhotoLocationArray { std::make_shared<Probe<PhotoLocation>>("records", 46, 16) }));
        controller.setView(std::make_shared<Probe<UIView>>("base"));
        bar.reset();
        map.reset();
        NSOperationQueue::waitUntilAllQueuesAreIdle();
        screen.clock.advance(0); // the finished operation's hand-back lets go of the screen

        EXPECT_TRUE(log.names().empty());
        std::weak_ptr<MyMapController> watch = screen.controller;
        screen.controller.reset();
        screen.navigation.reset();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(log.names(), (std::vector<std::string> { "progress bar", "map", "records", "base" }));
    }
}
