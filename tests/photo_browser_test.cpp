// The photo browser platform: the loadable-model base, the browser's model (creation on a photo,
// the load decision, reading the source again), and the screen: title and buttons, page frames,
// placeholder and spinner, images from "documents://" URLs, bars, zoom and paging.
//
// Screen tests put the browser on a navigation controller in a window of their own, with the
// navigation bar hidden as the map screen keeps it, and images in an application home of their
// own (ORVELO_HOME).

#include "MockPhotoSource.h"
#include "PhotoBrowser/PhotoBrowser.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIKit.h"
#include "photowriter/PhotoWriter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Helpers ----

// Each notification it gets, by name, appended to a log shared by several observers.
class NamedObserver : public NSObject, public LoadStartedObserver, public LoadFinishedObserver {
public:
    // The log is borrowed, not owned, so it must outlive the observer. The tests declare the log
    // first, which makes it the last to be destroyed.
    NamedObserver(std::string name, std::vector<std::string>* log)
        : name_(std::move(name))
        , log_(log)
    {
    }
    void loadStarted(LoadableModel&) override
    {
        // The name is logged before the callback runs, so anything the callback causes comes after
        // it in the log.
        log_->push_back(name_ + ".started");
        // The exchange empties onceStarted before the call, so a notification sent from inside the
        // callback cannot run it a second time.
        if (auto once = std::exchange(onceStarted, nullptr))
            once();
    }
    void loadFinished(LoadableModel&) override { log_->push_back(name_ + ".finished"); }
    /// Runs inside the next load started only.
    std::function<void()> onceStarted;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// Handles load finished only.
class FinishedOnly : public NSObject, public LoadFinishedObserver {
public:
    explicit FinishedOnly(std::vector<std::string>* log)
        : log_(log)
    {
    }
    // There is no handler for load started here, so an entry of this class shows that a model
    // passes over observers lacking the interface a notification belongs to.
    void loadFinished(LoadableModel&) override { log_->push_back("finishedOnly.finished"); }

private:
    std::vector<std::string>* log_;
};

// A model that sends notifications on request.
class TestModel : public LoadableModel {
public:
    // The member pointer selects both the interface an observer must have and the method called on
    // it; the model passes itself as the argument.
    void sendStarted() { notifyObservers(&LoadStartedObserver::loadStarted, *this); }
    void sendFinished() { notifyObservers(&LoadFinishedObserver::loadFinished, *this); }
};

// A source whose answers the test sets, and that records the load requests it gets.
class FakeSource : public PhotoSource {
public:
    // Set apart from the available photos, so a source can claim two photos while only the first
    // can be had. The title and buttons go by this number, the pages by what photoAtIndex returns.
    int32_t count = 1;
    std::vector<std::shared_ptr<PhotoItem>> available;
    std::optional<std::string> name = "IMG_0001.JPG";
    bool loading = false;
    // With these defaults and no photo available, a browser given the source still makes one
    // request, since a loaded source without a photo at its position is asked for more.
    bool loaded = true;
    // The cache policy and the "more" flag of each request, in the order they came.
    std::vector<std::pair<int32_t, bool>> requests;

    int32_t numberOfPhotos() const override { return count; }
    // The size is made signed before 1 is taken off, so an empty source answers -1 instead of
    // wrapping round.
    int32_t highestAvailableIndex() const override { return static_cast<int32_t>(available.size()) - 1; }
    std::shared_ptr<PhotoItem> photoAtIndex(int32_t index) const override
    {
        // The sign is checked before the cast to size_t, which would turn a negative index into a
        // huge one. A position with no photo yet gives null, even when it is below count.
        return index >= 0 && index < static_cast<int32_t>(available.size()) ? available[static_cast<size_t>(index)]
                                                                            : nullptr;
    }
    const std::optional<std::string>& title() const override { return name; }
    // Only records. No notification follows and neither flag changes, so a test that wants the
    // load to end sets the state itself and then calls finished() or failed().
    void load(int32_t cachePolicy, bool more) override { requests.emplace_back(cachePolicy, more); }
    bool isLoading() const override { return loading; }
    bool isLoaded() const override { return loaded; }

    /// Makes photos available at 0, 1, ... with the URLs of the given files.
    void makeAvailable(const std::vector<std::string>& names, CGSize size = CGSizeMake(2048, 1536))
    {
        // Earlier photos are dropped first, so the indexes given below start at 0 again.
        available.clear();
        for (const auto& file : names) {
            auto photo
                = MockPhoto::initWithURL("documents://pictures/" + file, "documents://pictures/.MISC/" + file, size);
            // The photo is handed a weak reference to the source that holds it. A browser created
            // on this photo finds its source and position through these two settings.
            photo->setPhotoSource(weakSelf<PhotoSource>());
            // Taken before the photo is appended, so the size is the place it is about to get: 0
            // for the first, 1 for the second.
            photo->setIndex(static_cast<int32_t>(available.size()));
            available.push_back(photo);
        }
    }

    void started() { notifyObservers(&LoadStartedObserver::loadStarted, *this); }
    void finished() { notifyObservers(&LoadFinishedObserver::loadFinished, *this); }
    // The error may be null: a failure without details is still delivered to the observers.
    void failed(std::shared_ptr<LoadError> error)
    {
        notifyObservers(&LoadFailedObserver::loadFailed, *this, std::move(error));
    }
};

// A photo with neither source nor index set. A browser created on it starts at position 0 without
// a source, which lets a test choose the moment of setPhotoSource and watch the load decision made
// there.
std::shared_ptr<MockPhoto> unplacedPhoto(CGSize size = CGSizeMake(2048, 1536))
{
    return MockPhoto::initWithURL("documents://pictures/IMG_0001.JPG", "documents://pictures/.MISC/IMG_0001.THM", size);
}

::testing::AssertionResult sameRect(CGRect actual, CGRect expected)
{
    // Page frames come from divisions such as 640 / 3, so exact comparison would fail on rounding;
    // a hundredth of a point is allowed on each value.
    const auto near = [](CGFloat a, CGFloat b) { return std::fabs(a - b) < 0.01f; };
    if (near(actual.origin.x, expected.origin.x) && near(actual.origin.y, expected.origin.y)
        && near(actual.size.width, expected.size.width) && near(actual.size.height, expected.size.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << actual.origin.x << "," << actual.origin.y << " "
                                         << actual.size.width << "x" << actual.size.height << ", expected "
                                         << expected.origin.x << "," << expected.origin.y << " " << expected.size.width
                                         << "x" << expected.size.height;
}

} // namespace

// ---- The loadable-model base ----

TEST(LoadableModel, MakesItsObserverListOnFirstRegistrationAndDeliversInListOrderToThoseThatHandleIt)
{
    std::vector<std::string> log;
    TestModel model;
    model.sendStarted(); // before any registration: nobody to tell, and no list made
    EXPECT_FALSE(model.hasObserverList());

    auto first = std::make_shared<NamedObserver>("first", &log);
    auto plain = std::make_shared<NSObject>();
    auto finishedOnly = std::make_shared<FinishedOnly>(&log);
    auto gone = std::make_shared<NamedObserver>("gone", &log);
    auto last = std::make_shared<NamedObserver>("last", &log);
    // The strong references in this temporary vector die with the loop. After it the variables
    // above are the only owners, and the model's list holds weak entries.
    for (const auto& observer : std::vector<std::shared_ptr<NSObject>> { first, plain, finishedOnly, gone, last })
        model.observers().push_back(observer);
    EXPECT_TRUE(model.hasObserverList());
    // Drops the last reference, leaving an expired entry in the middle of the list. Delivery has
    // to step over it and still reach "last".
    gone.reset();

    model.sendStarted();
    model.sendFinished();
    // "plain" has neither interface and appears nowhere, "finishedOnly" misses the first round,
    // and "gone" is skipped in both. Each round finishes before the next begins.
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "first.started", "last.started", "first.finished", "finishedOnly.finished", "last.finished" }));
    EXPECT_EQ(plain.use_count(), 1) << "the list does not own its observers";
}

TEST(LoadableModel, DeliversOverASnapshotOfTheList)
{
    std::vector<std::string> log;
    TestModel model;
    auto first = std::make_shared<NamedObserver>("first", &log);
    auto second = std::make_shared<NamedObserver>("second", &log);
    auto joiner = std::make_shared<NamedObserver>("joiner", &log);
    model.observers().push_back(first->weakSelf());
    model.observers().push_back(second->weakSelf());
    // While the first is told, the second leaves and another joins: this delivery is unchanged.
    first->onceStarted = [&] {
        // Changes the list while it is being walked. Delivery straight over the live list would
        // skip the second observer, reach the joiner, or use an invalid iterator.
        model.removeObserver(second->weakSelf());
        model.observers().push_back(joiner->weakSelf());
    };
    model.sendStarted();
    EXPECT_EQ(log, (std::vector<std::string> { "first.started", "second.started" }));

    // The joiner's callback-free entry and the second's absence take effect from the next
    // delivery. onceStarted was used up in the first, so the list is not changed again.
    log.clear();
    model.sendStarted();
    EXPECT_EQ(log, (std::vector<std::string> { "first.started", "joiner.started" }));
}

TEST(LoadableModel, RemovesAnObserverThatIsBeingDestroyed)
{
    TestModel model;
    std::weak_ptr<NSObject> registration;
    {
        auto observer = std::make_shared<NSObject>();
        registration = observer;
        model.observers().push_back(registration);
    }
    // This is the state an observer is in while its destructor runs: its weak reference can no
    // longer be locked. Removal therefore has to recognise the entry without the object, or a
    // destroyed observer would stay listed.
    ASSERT_TRUE(registration.expired());
    model.removeObserver(registration);
    EXPECT_TRUE(model.observers().empty());
}

TEST(LoadableModel, IsOutdatedOnlyOnceALoadTimeIsRecordedAndOlderThanTheMaximumAge)
{
    TestClock clock;
    // Both times are optional, as either may never have been set, and with one of them missing the
    // model counts as current. With both, 5 seconds against a maximum of 10 is current and 11 is
    // outdated.
    struct Case {
        std::optional<double> loadedAgo;
        std::optional<double> maximumAge;
        bool outdated;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, false },
        { std::nullopt, 10.0, false },
        { 100.0, std::nullopt, false },
        { 5.0, 10.0, false },
        { 11.0, 10.0, true },
    };
    // Each case gets a new model, so a load time recorded by one cannot leak into the cases that
    // have none.
    for (const Case& c : cases) {
        TestModel model;
        if (c.loadedAgo)
            model.setLoadedTime(clock.now() - *c.loadedAgo);
        model.setMaximumAge(c.maximumAge);
        // The message prints -1 for a time that was not set.
        EXPECT_EQ(model.isOutdated(), c.outdated)
            << "loaded " << c.loadedAgo.value_or(-1) << " s ago, maximum age " << c.maximumAge.value_or(-1);
    }
}

// ---- The browser's model ----

TEST(PhotoBrowserModel, CreatedOnAPhotoTakesItsSourceAndPosition)
{
    struct Case {
        const char* name;
        bool placed;
        int32_t index; // the item's index when placed
        int32_t expectedIndex;
    };
    const Case cases[] = {
        { "unplaced without a source", false, PhotoItem::unplacedIndex, 0 },
        { "placed at 2", true, 2, 2 },
        { "in a source but unplaced", true, PhotoItem::unplacedIndex, 0 },
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>();
        source->count = 3;
        source->makeAvailable({ "A.JPG", "B.JPG", "C.JPG" });
        std::shared_ptr<PhotoItem> photo = unplacedPhoto();
        if (c.placed) {
            // makeAvailable has already given the photo its index, so the unplaced case borrows
            // the first photo and the next line overwrites its index. It then has a source but no
            // position, and the browser falls back to 0.
            photo = source->available[c.index == PhotoItem::unplacedIndex ? 0 : static_cast<size_t>(c.index)];
            photo->setIndex(c.index);
        }
        // Counted just before the browser is made, so any reference the browser kept would show as
        // a higher number afterwards.
        const long holdersBefore = photo.use_count();
        const auto browser = PhotoBrowserController::initWithPhoto(photo);
        EXPECT_EQ(browser->currentIndex(), c.expectedIndex) << c.name;
        if (c.placed) {
            EXPECT_EQ(browser->photoSource(), source) << c.name;
            EXPECT_EQ(browser->currentPhoto(), source->available[static_cast<size_t>(c.expectedIndex)]) << c.name;
            // Taking the source from the photo also registers the browser with it, and exactly
            // once.
            EXPECT_EQ(source->observers().size(), 1u) << c.name;
        } else {
            EXPECT_EQ(browser->photoSource(), nullptr) << c.name;
            EXPECT_EQ(browser->currentPhoto(), nullptr) << c.name;
            EXPECT_EQ(photo.use_count(), holdersBefore) << c.name << ": the browser keeps no reference to the photo";
        }
    }
}

TEST(PhotoBrowserModel, DecidesWhetherToLoadWhenGivenASource)
{
    // The cases fix an order of decision. A source that is loading is left alone; a loaded one
    // that is outdated is asked for the network, photo or not; otherwise a missing photo at
    // position 0 asks for more, and a present one asks for nothing. Age counts only once the
    // source is loaded: an outdated time on an unloaded source still asks for more.
    struct Case {
        const char* name;
        bool loading;
        bool loaded;
        bool outdated;
        bool photoAtZero;
        std::vector<std::pair<int32_t, bool>> requests;
    };
    const std::pair<int32_t, bool> fromNetwork { 4, false };
    const std::pair<int32_t, bool> loadMore { 7, true };
    const Case cases[] = {
        { "loading", true, false, false, false, {} },
        { "loading and outdated", true, true, true, false, {} },
        { "loaded, outdated", false, true, true, false, { fromNetwork } },
        { "loaded, outdated, with a photo", false, true, true, true, { fromNetwork } },
        { "loaded, current, no photo", false, true, false, false, { loadMore } },
        { "not loaded, no photo", false, false, false, false, { loadMore } },
        { "not loaded, outdated time, no photo", false, false, true, false, { loadMore } },
        { "loaded, current, with a photo", false, true, false, true, {} },
        { "not loaded, with a photo", false, false, false, true, {} },
    };
    TestClock clock;
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>();
        source->loading = c.loading;
        source->loaded = c.loaded;
        if (c.photoAtZero)
            source->makeAvailable({ "A.JPG" });
        if (c.outdated) {
            // Loaded 60 seconds ago with a maximum age of 30, so outdated by the test clock. Like
            // the flags above, this must be in place before setPhotoSource, where the decision is
            // made.
            source->setLoadedTime(clock.now() - 60);
            source->setMaximumAge(30);
        }
        // The unplaced photo brings no source along, so no request can have been made before the
        // next line.
        const auto browser = PhotoBrowserController::initWithPhoto(unplacedPhoto());
        browser->setPhotoSource(source);
        EXPECT_EQ(source->requests, c.requests) << c.name;
    }
}

TEST(PhotoBrowserModel, TheMapScreensSourceIsAskedOnceAndLoadsTheHeldBackPhoto)
{
    TestClock clock;
    std::vector<std::string> log;
    // The same photo goes to the source and to the browser. The source holds it back until the
    // load ends, so currentPhoto() is null in between although the photo itself exists.
    auto photo = unplacedPhoto();
    auto source = MockPhotoSource::initWithType(1, "IMG_0001.JPG",
        std::make_shared<const std::vector<std::shared_ptr<PhotoItem>>>(
            std::vector<std::shared_ptr<PhotoItem>> { photo }),
        nullptr);
    auto spy = std::make_shared<NamedObserver>("spy", &log);
    // Registered before the browser gets the source, because the request is made inside
    // setPhotoSource and its notification would otherwise be missed.
    source->observers().push_back(spy->weakSelf());

    const auto browser = PhotoBrowserController::initWithPhoto(photo);
    browser->setPhotoSource(source);
    EXPECT_EQ(log, (std::vector<std::string> { "spy.started" })) << "one request, made at once";
    EXPECT_TRUE(source->isLoading());
    EXPECT_EQ(browser->currentPhoto(), nullptr);

    clock.advance(MockPhotoSource::fakeLoadSeconds);
    EXPECT_EQ(log, (std::vector<std::string> { "spy.started", "spy.finished" }));
    EXPECT_EQ(browser->currentPhoto(), photo);
    EXPECT_EQ(browser->currentIndex(), 0);
    // Leaves time for a second load to start and end; either would add to the log.
    clock.advance(10);
    EXPECT_EQ(log.size(), 2u) << "a loaded source with the photo shown is not asked again";
}

TEST(PhotoBrowserModel, ReadsTheSourceAgainWhenALoadFinishesAndAsksNoMore)
{
    auto source = std::make_shared<FakeSource>();
    const auto browser = PhotoBrowserController::initWithPhoto(unplacedPhoto());
    browser->setPhotoSource(source);
    // The source counts as loaded but has no photo, so it has been asked once for more. The checks
    // below measure against this one request.
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_EQ(browser->currentPhoto(), nullptr);

    source->makeAvailable({ "A.JPG" });
    // The photo has to be available before this call, as the browser reads the source while it
    // handles the notification. Finding a photo at its position, it makes no new request.
    source->finished();
    EXPECT_EQ(browser->currentPhoto(), source->available[0]);
    EXPECT_EQ(source->requests.size(), 1u);

    source->failed(nullptr);
    EXPECT_EQ(browser->loadError(), nullptr) << "a missing error is accepted";
    const auto error = std::make_shared<LoadError>("offline");
    source->failed(error);
    EXPECT_EQ(browser->loadError(), error);
    // A new load clears the error of the one before, so an old failure is not shown against a load
    // still under way.
    source->started();
    EXPECT_EQ(browser->loadError(), nullptr);
}

TEST(PhotoBrowserModel, LeavesTheObserverListWhenGivenAnotherSourceAndWhenDestroyed)
{
    auto first = std::make_shared<FakeSource>();
    auto second = std::make_shared<FakeSource>();
    auto browser = PhotoBrowserController::initWithPhoto(unplacedPhoto());
    browser->setPhotoSource(first);
    EXPECT_EQ(first->observers().size(), 1u);
    // Changing the source must undo the first registration, or the old source would go on
    // notifying a browser that no longer shows it.
    browser->setPhotoSource(second);
    EXPECT_TRUE(first->observers().empty());
    EXPECT_EQ(second->observers().size(), 1u);

    std::weak_ptr<PhotoBrowserController> watch = browser;
    browser.reset();
    EXPECT_TRUE(watch.expired());
    // The browser takes its entry out while it is being destroyed, when its weak reference has
    // already expired; the list is left empty, not holding a dead entry.
    EXPECT_TRUE(second->observers().empty());
    EXPECT_EQ(second.use_count(), 1) << "the browser gave up its source";
}

TEST(DocumentsURL, NamesAFileBelowTheDocumentsFolderAndRefusesPathsThatLeaveIt)
{
    const TestHome home("orvelo-urls", TestHome::Folders::None);
    const std::string documents = home.documents().string();
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    // The scheme must match exactly, case included, and what follows is joined to the folder as it
    // stands: "./" is not tidied away. A ".." is refused as a whole path component, even in
    // "pictures/..", which would stay inside; "..hidden" is an ordinary name. A remainder starting
    // with a slash is absolute and refused.
    const Case cases[] = {
        { "documents://pictures/IMG_0001.JPG", documents + "/pictures/IMG_0001.JPG" },
        { "documents://pictures/.MISC/IMG_0001.THM", documents + "/pictures/.MISC/IMG_0001.THM" },
        { "documents://pictures/..hidden/a.JPG", documents + "/pictures/..hidden/a.JPG" },
        { "documents://./pictures/a.JPG", documents + "/./pictures/a.JPG" },
        { "documents://", documents },
        { "documents://../secret", std::nullopt },
        { "documents://pictures/../../secret", std::nullopt },
        { "documents://pictures/..", std::nullopt },
        { "documents:///etc/passwd", std::nullopt },
        { "Documents://pictures/IMG_0001.JPG", std::nullopt },
        { "documents:/pictures/IMG_0001.JPG", std::nullopt },
        { "documents:/", std::nullopt },
        { "file:///etc/passwd", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentsFilePathForURL(c.url), c.path) << c.url;
}

// ---- The screen ----

namespace {

// Puts a browser on a real navigation stack, so that frames, touches and bars behave as on the
// device screen of 320 by 480 points. A test fills a FakeSource, calls open(), then sends touches
// through the window and advances the clock for anything delayed. drawFrame() runs the layout that
// a change leaves pending.
class BrowserScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object is shared by the whole process, so a status bar hidden by an
        // earlier test would otherwise carry over.
        UIApplication::sharedApplication()->setStatusBarHidden(false, false);
        window_ = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
        root_ = UIViewController::init();
        navigation_ = UINavigationController::initWithRootViewController(root_);
        // Without a window above it, the navigation view would get no touches and its frames could
        // not be converted to screen points.
        window_->addSubview(navigation_->view());
        navigation_->setNavigationBarHidden(true, false); // as the map screen keeps it
    }

    void TearDown() override
    {
        // Releases the stack, and any browser still on it, before the status bar is put back, so a
        // browser that restores bars as it goes cannot undo the last line.
        navigation_.reset();
        root_.reset();
        window_.reset();
        UIApplication::sharedApplication()->setStatusBarHidden(false, false);
    }

    fs::path pictures() const { return home_.pictures(); }

    void writePhoto(const fs::path& path, int width = 400, int height = 300, uint32_t seed = 1) const
    {
        photowriter::writeFile(
            path.string(), photowriter::encodeJpeg(photowriter::testPattern(width, height, seed), 80));
    }

    std::shared_ptr<PhotoBrowserController> open(const std::shared_ptr<FakeSource>& source, int32_t index = 0)
    {
        // A photo at the index brings its source and position with it. Without one the browser
        // starts unplaced at 0 and is given the source by hand, as with an empty source or one
        // still loading.
        auto browser = source->photoAtIndex(index) ? PhotoBrowserController::initWithPhoto(source->photoAtIndex(index))
                                                   : PhotoBrowserController::initWithPhoto(unplacedPhoto());
        // Skipped when the photo already supplied the source, so the load decision is not made a
        // second time by this helper.
        if (!browser->photoSource())
            browser->setPhotoSource(source);
        // Pushed without animation, so the page frames can be checked at once without moving the
        // clock.
        navigation_->pushViewController(browser, false);
        return browser;
    }

    // The page's frame in screen points.
    static CGRect onScreen(const PhotoPageView& page) { return page.convertRectToView(page.bounds(), nullptr); }

    void touch(UITouchPhase phase, CGPoint point, int tapCount = 1)
    {
        // Touches carry the test clock's time, which does not move by itself: a gesture takes no
        // time unless the test advances the clock between its events.
        window_->sendTouch(phase, point, tapCount, clock_.now());
    }
    void tap(CGPoint point)
    {
        touch(UITouchPhase::Began, point);
        touch(UITouchPhase::Ended, point);
    }
    void doubleTap(CGPoint point)
    {
        // The first tap starts the wait for a possible second one. The clock stands still, so the
        // second, marked with a tap count of 2, arrives within that wait.
        tap(point);
        touch(UITouchPhase::Began, point, 2);
        touch(UITouchPhase::Ended, point, 2);
    }
    void drag(CGPoint from, CGPoint to)
    {
        touch(UITouchPhase::Began, from);
        // Five equal steps, the last one at the end point: from 250 to 100 the moves are at 220,
        // 190, 160, 130 and 100. The touch then ends without a jump.
        for (int i = 1; i <= 5; ++i)
            touch(UITouchPhase::Moved,
                CGPointMake(from.x + (to.x - from.x) * static_cast<CGFloat>(i) / 5,
                    from.y + (to.y - from.y) * static_cast<CGFloat>(i) / 5));
        touch(UITouchPhase::Ended, to);
    }

    // A draw pass, as a host makes one: layout, then drawing.
    void drawFrame()
    {
        // Two pixels to the point: 640 by 960 pixels for a screen of 320 by 480. The picture is
        // thrown away, as the callers want the layout and a run of the drawing code.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        {
            // Kept in a block of its own so the context is gone before the cairo objects it draws
            // with are destroyed.
            CGContext context(cr);
            window_->drawScreen(context);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    TestClock clock_;
    TestHome home_ { "orvelo-browser", TestHome::Folders::PicturesAndThumbnails };
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UINavigationController> navigation_;
};

} // namespace

TEST_F(BrowserScreen, TitleAndButtonsFollowThePositionAndCount)
{
    struct Case {
        int32_t count;
        int32_t index;
        std::string title;
        bool previous, next;
    };
    const Case cases[] = {
        { 1, 0, "IMG_0001.JPG", false, false },
        { 0, 0, "IMG_0001.JPG", false, false },
        { 2, 0, "1 of 2", false, true },
        { 3, 1, "2 of 3", true, true },
        { 3, 2, "3 of 3", true, false },
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>();
        source->count = c.count;
        // Only the number of photos matters here; no file is written. A count of 0 gives an empty
        // source, so open() takes its unplaced path.
        source->makeAvailable(std::vector<std::string>(static_cast<size_t>(c.count), "A.JPG"));
        auto browser = open(source, c.index);
        const std::string label = std::to_string(c.index) + " of " + std::to_string(c.count);
        // The title shows the position counted from 1, so index 1 of 3 reads "2 of 3". With fewer
        // than two photos the source's own title is used.
        EXPECT_EQ(browser->title(), c.title) << label;
        EXPECT_EQ(browser->previousButton()->isEnabled(), c.previous) << label;
        EXPECT_EQ(browser->nextButton()->isEnabled(), c.next) << label;
        // Previous and next and the spaces between them: no button to see all photos.
        for (const auto& item : browser->toolbar()->items())
            EXPECT_TRUE(item->systemItem().has_value()) << label;
        EXPECT_FALSE(browser->toolbar()->isHidden());
        // Leaves only the root controller, so each case opens its browser on the same stack.
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(BrowserScreen, PageTakesItsPhotosAspectRatioCentredOnTheScreen)
{
    struct Case {
        const char* name;
        std::optional<CGSize> size; // none: no photo at the position yet
        CGRect expected;
    };
    // A photo wider than high fits the width: 320 x 1536 / 2048 gives 240 high, and (480 - 240) /
    // 2 puts it at 120. Others fill the height and may overhang: upright, 480 x 1536 / 2048 gives
    // 360 wide, at (320 - 360) / 2 = -20. A missing side or photo gives the whole screen, which
    // also avoids dividing by zero.
    const Case cases[] = {
        { "wider than high", CGSizeMake(2048, 1536), CGRectMake(0, 120, 320, 240) },
        { "upright", CGSizeMake(1536, 2048), CGRectMake(-20, 0, 360, 480) },
        { "square", CGSizeMake(100, 100), CGRectMake(-80, 0, 480, 480) },
        { "no width", CGSizeMake(0, 1536), CGRectMake(0, 0, 320, 480) },
        { "no height", CGSizeMake(2048, 0), CGRectMake(0, 0, 320, 480) },
        { "no photo", std::nullopt, CGRectMake(0, 0, 320, 480) },
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>();
        if (c.size)
            source->makeAvailable({ "A.JPG" }, *c.size);
        auto browser = open(source);
        const auto page = browser->currentPage();
        ASSERT_TRUE(page) << c.name;
        EXPECT_TRUE(sameRect(onScreen(*page), c.expected)) << c.name;
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(BrowserScreen, ShowsPlaceholderWithSpinnerUntilThePhotoIsAvailable)
{
    writePhoto(pictures() / "A.JPG");
    auto source = std::make_shared<FakeSource>();
    // Set before open(), which makes the load decision; otherwise the empty source would be asked
    // for more.
    source->loading = true;
    auto browser = open(source);
    EXPECT_TRUE(source->requests.empty()) << "a loading source is not asked again";

    auto page = browser->currentPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->photo(), nullptr);
    EXPECT_TRUE(page->isShowingPlaceholder());
    EXPECT_TRUE(page->showsActivity());
    EXPECT_EQ(page->statusText(), "");
    drawFrame();

    source->loading = false;
    source->makeAvailable({ "A.JPG" });
    // Sent last, since the browser reads both the loading flag and the photos in response to it.
    source->finished();
    page = browser->currentPage();
    EXPECT_EQ(page->photo(), source->available[0]);
    EXPECT_EQ(page->shownURL(), "documents://pictures/A.JPG");
    EXPECT_FALSE(page->isShowingPlaceholder());
    EXPECT_FALSE(page->showsActivity());
    EXPECT_EQ(page->statusText(), "");
    drawFrame();

    // A page that has its photo still spins while the source loads again.
    source->loading = true;
    // The flag is set before the notification here too. The spinner goes by the load, the
    // placeholder by the image, so one returns without the other.
    source->started();
    EXPECT_TRUE(page->showsActivity());
    EXPECT_FALSE(page->isShowingPlaceholder());
}

TEST_F(BrowserScreen, FailedLoadShowsErrorOnAPageWithoutPhoto)
{
    auto source = std::make_shared<FakeSource>();
    auto browser = open(source);
    // loadError() stays null after a failure without details, so the page's "Error" cannot depend
    // on there being an error object.
    source->failed(nullptr);
    const auto page = browser->currentPage();
    EXPECT_EQ(page->statusText(), "Error");
    EXPECT_FALSE(page->showsActivity());
    EXPECT_TRUE(page->isShowingPlaceholder());
}

TEST_F(BrowserScreen, ShowsTheFirstReadableVersionAndErrorWhenTheLargeOneFails)
{
    struct Case {
        const char* name;
        bool large; // pictures/A.JPG is a photo
        bool largeIsJunk; // pictures/A.JPG holds bytes that are no JPEG
        bool thumbnail; // pictures/.MISC/A.JPG is a photo
        bool linkedFolder; // pictures is a link to a folder outside Documents
        std::optional<std::string> shown; // the URL shown; none for the placeholder
        std::string status;
    };
    const std::string large = "documents://pictures/A.JPG";
    const std::string small = "documents://pictures/.MISC/A.JPG";
    const Case cases[] = {
        { "both readable", true, false, true, false, large, "" },
        { "large only", true, false, false, false, large, "" },
        { "large missing", false, false, true, false, small, "Error" },
        { "large not a JPEG", false, true, true, false, small, "Error" },
        { "nothing readable", false, false, false, false, std::nullopt, "Error" },
        { "through the picture-folder link", true, false, true, true, large, "" },
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // If pictures is a link left by a case before, this removes the link and not the folder it
        // leads to; that is why the camera folder is removed separately.
        fs::remove_all(pictures(), ignored);
        fs::remove_all(home_.path() / "camera", ignored);
        fs::path folder = pictures();
        if (c.linkedFolder) {
            folder = home_.path() / "camera";
            fs::create_directories(folder / ".MISC");
            // The link takes the place of the pictures folder, so that name has to be free, which
            // the clean-up above sees to. The URL stays within Documents by its text, and
            // following the link is allowed.
            fs::create_directory_symlink(folder, pictures());
        }
        fs::create_directories(folder / ".MISC");
        if (c.large)
            writePhoto(folder / "A.JPG");
        if (c.largeIsJunk)
            photowriter::writeFile((folder / "A.JPG").string(), { 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G' });
        // A different seed from the large photo's. When only this one is readable it is shown, but
        // the status is still "Error": the thumbnail stands in for the large photo without hiding
        // its failure. A missing thumbnail alone is no error.
        if (c.thumbnail)
            writePhoto(folder / ".MISC" / "A.JPG", 160, 120, 2);

        auto source = std::make_shared<FakeSource>();
        source->makeAvailable({ "A.JPG" });
        auto browser = open(source);
        const auto page = browser->currentPage();
        // Checked right after opening: the images are read during the push, with no clock advance.
        EXPECT_EQ(page->shownURL(), c.shown) << c.name;
        EXPECT_EQ(page->isShowingPlaceholder(), !c.shown) << c.name;
        EXPECT_EQ(page->statusText(), c.status) << c.name;
        EXPECT_FALSE(page->showsActivity()) << c.name;
        drawFrame();
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(BrowserScreen, RefusedURLsCountAsMissingFiles)
{
    // This file exists, so the wrong-case, absolute and "file:" URLs that name it fail because of
    // their form and not because nothing is there.
    writePhoto(pictures() / "A.JPG");
    writePhoto(home_.path() / "outside.JPG");
    writePhoto(pictures() / "..A.JPG");
    struct Case {
        std::string url;
        bool shown;
    };
    const Case cases[] = {
        { "documents://pictures/A.JPG", true },
        { "documents://pictures/..A.JPG", true },
        { "Documents://pictures/A.JPG", false },
        { "documents://../outside.JPG", false },
        { "documents://pictures/../../outside.JPG", false },
        { "documents://" + (pictures() / "A.JPG").string(), false }, // "documents:///...": absolute
        { "file://" + (pictures() / "A.JPG").string(), false },
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>();
        // Without a thumbnail URL there is nothing to fall back on, so the placeholder and the
        // status depend on this one URL alone.
        auto photo = MockPhoto::initWithURL(c.url, std::nullopt, CGSizeMake(2048, 1536));
        photo->setPhotoSource(source);
        photo->setIndex(0);
        source->available = { photo };
        auto browser = open(source);
        const auto page = browser->currentPage();
        EXPECT_EQ(!page->isShowingPlaceholder(), c.shown) << c.url;
        EXPECT_EQ(page->statusText(), c.shown ? "" : "Error") << c.url;
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(BrowserScreen, PhotoWithoutWidthTakesTheSizeOfItsFirstImage)
{
    writePhoto(pictures() / "wide.JPG", 300, 200);
    writePhoto(pictures() / "tall.JPG", 300, 400);
    auto source = std::make_shared<FakeSource>();
    source->count = 2;
    source->makeAvailable({ "wide.JPG", "tall.JPG" });
    // Must come before open(), which decodes the image and fills in the size. The photo then takes
    // 300 by 200 from its file.
    source->available[0]->setSize(CGSizeZero);
    auto browser = open(source);
    EXPECT_EQ(source->available[0]->size(), CGSizeMake(300, 200));
    drawFrame(); // lays the pages out again
    // 320 x 200 / 300 is 640 / 3, about 213.3 points high, and half the rest of the 480 is 240 -
    // 320 / 3, about 133.3, above it.
    EXPECT_TRUE(sameRect(onScreen(*browser->currentPage()), CGRectMake(0, 240 - 320.0f / 3, 320, 640.0f / 3)));

    // A photo with a size keeps it, whatever its image's proportions.
    EXPECT_EQ(source->available[1]->size(), CGSizeMake(2048, 1536));
    // The image is 300 by 400, yet the page stays 4:3 because the photo came with a size of its
    // own. The size is checked again once this page has been the current one.
    browser->moveToPhotoAtIndex(1);
    EXPECT_TRUE(sameRect(onScreen(*browser->currentPage()), CGRectMake(0, 120, 320, 240)));
    EXPECT_EQ(source->available[1]->size(), CGSizeMake(2048, 1536));
}

TEST_F(BrowserScreen, KeepsDecodedImagesByURLForItsOwnLifetime)
{
    writePhoto(pictures() / "A.JPG");
    auto source = std::make_shared<FakeSource>();
    source->makeAvailable({ "A.JPG" });
    auto browser = open(source);
    ASSERT_FALSE(browser->currentPage()->isShowingPlaceholder());

    // From here only an image kept in memory can be shown; any new read of the file fails.
    fs::remove(pictures() / "A.JPG");
    source->finished(); // the pages are given their photos again
    EXPECT_FALSE(browser->currentPage()->isShowingPlaceholder()) << "from the cache";
    EXPECT_EQ(browser->currentPage()->statusText(), "");

    navigation_->popViewControllerAnimated(false);
    // The old browser is still held by this variable while open() builds the new one, so two live
    // browsers do not share a cache either.
    browser = open(source);
    EXPECT_EQ(browser->currentPage()->statusText(), "Error") << "a new browser has a cache of its own";
}

TEST_F(BrowserScreen, SingleTapTogglesTheBarsByTheNavigationBarsOpacity)
{
    writePhoto(pictures() / "A.JPG");
    auto source = std::make_shared<FakeSource>();
    source->makeAvailable({ "A.JPG" });
    auto browser = open(source);
    auto application = UIApplication::sharedApplication();
    auto bar = navigation_->navigationBar();
    ASSERT_TRUE(navigation_->isNavigationBarHidden()) << "the browser does not show it when pushed";

    tap(CGPointMake(160, 240));
    EXPECT_FALSE(application->isStatusBarHidden()) << "a single tap waits for a possible second one";
    clock_.advance(PhotoBrowserController::singleTapDelay);
    EXPECT_TRUE(application->isStatusBarHidden());
    EXPECT_TRUE(browser->toolbar()->isHidden());
    EXPECT_TRUE(navigation_->isNavigationBarHidden()) << "already hidden, it stays so";
    // The first tap had only the status bar and toolbar to hide, but it also takes the bar's
    // opacity to 0. The next tap goes by that opacity and shows everything, the navigation bar
    // included, which was hidden from the start.
    EXPECT_EQ(bar->alpha(), 0);

    tap(CGPointMake(160, 240));
    clock_.advance(PhotoBrowserController::singleTapDelay);
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_FALSE(browser->toolbar()->isHidden());
    EXPECT_FALSE(navigation_->isNavigationBarHidden());
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_FALSE(bar->backButtonTitle().empty());
    drawFrame();

    // Leaving with the bars hidden gives the screen below its status bar back.
    tap(CGPointMake(160, 240));
    clock_.advance(PhotoBrowserController::singleTapDelay);
    ASSERT_TRUE(application->isStatusBarHidden());
    // The browser has to give back what it changed, the bar's opacity as well as the status bar,
    // or the screen below would have a transparent navigation bar.
    navigation_->popViewControllerAnimated(false);
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_EQ(bar->alpha(), 1);
}

TEST_F(BrowserScreen, DoubleTapAndPinchZoomThePage)
{
    writePhoto(pictures() / "A.JPG");
    auto source = std::make_shared<FakeSource>();
    // Two pages but one photo: the second page exists, shows the placeholder, and gives the zoomed
    // drag below a page it could have turned to.
    source->count = 2;
    source->makeAvailable({ "A.JPG" }); // the second photo is not available
    auto browser = open(source);
    const auto page = browser->currentPage();

    doubleTap(CGPointMake(100, 200));
    // Gives a single tap left pending by the double tap time to fire and hide the bars.
    clock_.advance(1);
    EXPECT_FLOAT_EQ(page->zoomScale(), PhotoPageView::doubleTapZoomScale);
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden()) << "a double tap is no single tap";
    drawFrame();
    doubleTap(CGPointMake(100, 200));
    EXPECT_FLOAT_EQ(page->zoomScale(), 1);

    window_->sendPinch(2, CGPointMake(160, 240));
    EXPECT_FLOAT_EQ(page->zoomScale(), 2);
    // The zoom stops at its limits: a factor of 10 ends at the maximum, and the 0.01 further down
    // ends at 1, never smaller than the page.
    window_->sendPinch(10, CGPointMake(160, 240));
    EXPECT_FLOAT_EQ(page->zoomScale(), PhotoPageView::maximumZoomScale);
    // Zoomed, a drag pans the page instead of turning it, and the picture keeps covering the page.
    drag(CGPointMake(250, 240), CGPointMake(50, 240));
    EXPECT_EQ(browser->currentIndex(), 0);
    // The picture is the page's first subview, its frame in page coordinates. A left edge at or
    // before 0 and a right edge at or past the page's width mean that panning has opened no gap.
    const CGRect zoomed = page->subviews().front()->frame();
    EXPECT_LE(zoomed.origin.x, 0);
    EXPECT_GE(CGRectGetMaxX(zoomed), page->bounds().size.width);
    window_->sendPinch(0.01f, CGPointMake(160, 240));
    EXPECT_FLOAT_EQ(page->zoomScale(), 1);

    // The placeholder does not zoom.
    browser->moveToPhotoAtIndex(1);
    window_->sendPinch(2, CGPointMake(160, 240));
    EXPECT_FLOAT_EQ(browser->currentPage()->zoomScale(), 1);
}

TEST_F(BrowserScreen, DragsAndButtonsTurnThePages)
{
    auto source = std::make_shared<FakeSource>();
    source->count = 3;
    source->makeAvailable({ "A.JPG", "B.JPG", "C.JPG" });
    auto browser = open(source);

    drag(CGPointMake(100, 240), CGPointMake(250, 240)); // towards a page before the first
    EXPECT_EQ(browser->currentIndex(), 0);
    // 150 points to the left is enough to turn the page, while the 20 points tried below are not;
    // that page goes back to exactly where it was.
    drag(CGPointMake(250, 240), CGPointMake(100, 240));
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_EQ(browser->title(), "2 of 3");
    EXPECT_EQ(browser->currentPhoto(), source->available[1]);
    drag(CGPointMake(200, 240), CGPointMake(180, 240)); // too short to turn
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_TRUE(sameRect(onScreen(*browser->currentPage()), CGRectMake(0, 120, 320, 240)));
    clock_.advance(1);
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden()) << "a drag is no tap";

    browser->nextButton()->perform();
    EXPECT_EQ(browser->currentIndex(), 2);
    EXPECT_FALSE(browser->nextButton()->isEnabled());
    // The button is disabled on the last page, and performing it anyway must not move past the
    // end.
    browser->nextButton()->perform();
    EXPECT_EQ(browser->currentIndex(), 2);
    browser->previousButton()->perform();
    EXPECT_EQ(browser->currentIndex(), 1);
    // The neighbours are laid out beside the current page.
    ASSERT_TRUE(browser->pageAtIndex(0));
    ASSERT_TRUE(browser->pageAtIndex(2));
    // Each page is as wide as the screen, so edges strictly beyond 0 and 320 mean there is a gap
    // between neighbouring pages.
    EXPECT_LT(CGRectGetMaxX(onScreen(*browser->pageAtIndex(0))), 0);
    EXPECT_GT(onScreen(*browser->pageAtIndex(2)).origin.x, 320);
    drawFrame();
}
