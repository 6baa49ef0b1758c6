// ctest-labels: unit threads
// The map view: the region and the picture that follows it, the views it asks its delegate for
// and reuses, taps on pins and callouts, the gestures, the base map's data and the picture drawn.
// (The base map's detailed data is read on a background queue: hence the thread sanitizer.)

#include "Display/OffscreenHost.h"
#include "MapKit/MKBaseMap.h"
#include "MapKit/MKCalloutView.h"
#include "MapKit/MKPinImage.h"
#include "MapKit/MapKit.h"
#include "TestClock.h"
#include "UIKit/UIKit.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// An annotation made of plain values. The coordinate is stored without a check, so tests can build
// ones that lie off the globe, such as a latitude of 95 or NAN. The title defaults to "spot", so
// an annotation without a title needs an explicit std::nullopt; a missing subtitle is the default.
class Spot : public MKAnnotation {
public:
    Spot(double latitude, double longitude, const std::optional<std::string>& title = "spot",
        const std::optional<std::string>& subtitle = {})
        : coordinate_ { latitude, longitude }
    {
        if (title)
            title_ = *title;
        if (subtitle)
            subtitle_ = *subtitle;
    }
    CLLocationCoordinate2D coordinate() const override { return coordinate_; }
    const std::optional<std::string>& title() const override { return title_; }
    const std::optional<std::string>& subtitle() const override { return subtitle_; }

private:
    CLLocationCoordinate2D coordinate_;
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
};

// Takes the title as a plain string, so what it makes has a title and can show a callout. A test
// that needs an untitled annotation constructs Spot directly.
std::shared_ptr<Spot> spot(double latitude, double longitude, std::string title = "spot")
{
    return std::make_shared<Spot>(latitude, longitude, std::move(title));
}

// A delegate as an application writes one: pins reused under one identifier, each given a callout
// and a new button. It records what the map asks and tells.
class PinDelegate : public MKMapViewDelegate {
public:
    // Each call is logged in asked, but a view goes into made only when the reuse queue had none
    // to give. The difference of the two counts is therefore the number of reuses: 5 requests with
    // 3 views made means 2 views came back from the queue.
    std::shared_ptr<MKAnnotationView> viewForAnnotation(
        MKMapView& mapView, const std::shared_ptr<MKAnnotation>& annotation) override
    {
        asked.push_back(annotation);
        auto view = mapView.dequeueReusableAnnotationViewWithIdentifier("spot");
        if (view) {
            // A dequeued view may still point at the annotation it showed before, so it has to be
            // pointed at the new one here; otherwise its callout and position would belong to the
            // old spot.
            view->setAnnotation(annotation);
        } else {
            view = MKPinAnnotationView::initWithAnnotation(annotation, "spot");
            made.push_back(view);
        }
        view->setCanShowCallout(true);
        // Set on reused views as well as new ones. The reuse test relies on this: it compares
        // buttons to see that a view which came back was set up afresh.
        view->setRightCalloutAccessoryView(UIButton::buttonWithType(UIButtonType::DetailDisclosure));
        return view;
    }

    void calloutAccessoryControlTapped(MKMapView& mapView, const std::shared_ptr<MKAnnotationView>& view,
        const std::shared_ptr<UIControl>& control) override
    {
        tapped.push_back({ &mapView, view, control });
    }

    struct Tap {
        // A plain address, kept just for comparing with the scene's map; it owns nothing, unlike
        // the view and the control beside it, which stay alive as long as the record does.
        MKMapView* map;
        std::shared_ptr<MKAnnotationView> view;
        std::shared_ptr<UIControl> control;
    };
    // Tests clear this list before a step to count the requests of that step alone. It holds the
    // annotations themselves, in the order asked.
    std::vector<std::shared_ptr<MKAnnotation>> asked;
    std::vector<std::shared_ptr<MKAnnotationView>> made;
    std::vector<Tap> tapped;
};

// A full-screen map in a window, drawn by an off-screen host at scale 2.
struct Scene {
    // Declared first, so it is constructed before the host, the window and the map and destroyed
    // after them. Moving it down would let them start without the test's clock.
    TestClock clock;
    OffscreenHost host { 2 };
    std::shared_ptr<UIWindow> window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<MKMapView> map = MKMapView::initWithFrame(CGRectMake(0, 20, 320, 460));
    std::shared_ptr<PinDelegate> delegate = std::make_shared<PinDelegate>();

    // With false the map is left without a delegate, while the PinDelegate still exists
    // unattached; a test can then set a delegate of its own or none at all.
    explicit Scene(bool withDelegate = true)
    {
        window->addSubview(map);
        window->makeKeyAndVisible();
        if (withDelegate)
            map->setDelegate(delegate);
    }

    /// The middle of a pin's head, in window points.
    CGPoint pinHead(const std::shared_ptr<MKAnnotation>& annotation) const
    {
        // The conversion uses what the picture shows at this moment. Call it again after a pan, a
        // zoom or a region change, since a point kept from before no longer lies on the pin. The
        // null view asks for window points, which are what the host's taps take.
        const CGPoint tip = map->convertCoordinate(annotation->coordinate(), nullptr);
        return CGPointMake(tip.x, tip.y - (MKPinAnnotationView::pinHeight - 6.5f));
    }

    void tap(CGPoint point) { host.tap(point); }

    std::shared_ptr<MKCalloutView> callout() const
    {
        // Finds the callout among the map's subviews by type. One that is found may still be
        // hidden, and null means the map has none; calloutShows() checks for both, so tests use
        // that to ask whether a bubble is visible.
        for (const auto& subview : map->subviews())
            if (auto callout = std::dynamic_pointer_cast<MKCalloutView>(subview))
                return callout;
        return nullptr;
    }

    bool calloutShows() const
    {
        auto shown = callout();
        return shown && !shown->isHidden();
    }

    /// The longitudes across the map's width, as the picture shows them now.
    double shownLongitudeSpan() const
    {
        // Reads the longitudes at both ends of the map's middle row from the picture rather than
        // from region(), so the two can be compared while an animation runs or after a gesture.
        const CGRect box = map->convertRectToView(map->bounds(), nullptr);
        const double west = map->convertPoint(CGPointMake(CGRectGetMinX(box), CGRectGetMidY(box)), nullptr).longitude;
        const double east = map->convertPoint(CGPointMake(CGRectGetMaxX(box), CGRectGetMidY(box)), nullptr).longitude;
        double span = east - west;
        // The west end can have the larger longitude when the antimeridian is in sight. Centred on
        // 180 with 20 degrees across, west is 170 and east is -170: the difference of -340 becomes
        // 20.
        if (span <= 0)
            span += 360;
        return span;
    }
};

// Follows from the frame Scene gives the map: 320 / 2 across, and 20 + 460 / 2 down. It does not
// hold in a test that sets another frame.
constexpr CGPoint mapMiddle { 160, 250 }; // the middle of the map, in window points

// The default tolerance is a hundredth of a point, or 0.02 pixels at the scene's scale of 2, which
// leaves room for single-precision rounding in CGPoint but not for a visible shift.
void expectNear(CGPoint actual, CGPoint expected, float tolerance = 0.01f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

MKCoordinateRegion region(double latitude, double longitude, double latitudeSpan, double longitudeSpan)
{
    return MKCoordinateRegionMake({ latitude, longitude }, { latitudeSpan, longitudeSpan });
}

} // namespace

// ---- The region and the picture ----

TEST(MapRegion, ChangesAtOnceAndThePictureFollowsOverAShortAnimation)
{
    Scene scene;
    // Draws once before the change, so that the animation has a picture to start from.
    scene.host.draw();
    const MKCoordinateRegion zagreb = region(45.8, 15.97, 0.4, 0.6);

    scene.map->setRegion(zagreb, true);
    EXPECT_EQ(scene.map->region(), zagreb) << "the model changes at once, exactly as given";
    // convertCoordinate goes by the picture and region() by the model, which is how the test tells
    // them apart: the model already holds the new region while its centre still lies more than 50
    // points from the middle.
    const CGPoint before = scene.map->convertCoordinate(zagreb.center, nullptr);
    EXPECT_GT(std::hypot(before.x - mapMiddle.x, before.y - mapMiddle.y), 50) << "the picture has not moved yet";

    scene.clock.advance(MKMapView::regionAnimationSeconds / 2);
    scene.host.draw();
    const CGPoint halfway = scene.map->convertCoordinate(zagreb.center, nullptr);
    EXPECT_GT(std::hypot(halfway.x - mapMiddle.x, halfway.y - mapMiddle.y), 0.5) << "on its way";
    EXPECT_EQ(scene.map->region(), zagreb);

    // Together with the half above this makes one and a half durations, so the animation is over
    // without the test depending on what happens at its exact last moment.
    scene.clock.advance(MKMapView::regionAnimationSeconds);
    scene.host.draw();
    expectNear(scene.map->convertCoordinate(zagreb.center, nullptr), mapMiddle);
    EXPECT_EQ(scene.map->region(), zagreb);

    // Not animated: the picture is there at once.
    const MKCoordinateRegion tokyo = region(35.68, 139.69, 1, 1);
    // No clock step or draw comes between this call and the check, so the change of picture has to
    // happen inside setRegion.
    scene.map->setRegion(tokyo, false);
    expectNear(scene.map->convertCoordinate(tokyo.center, nullptr), mapMiddle);
}

TEST(MapRegion, ShowsTheWholeRegionAtTheClosestZoomThatHoldsIt)
{
    struct Case {
        const char* what;
        MKCoordinateRegion region;
        double shownSpan; // degrees of longitude across the map; 0: as the region's fit gives it
    };
    // The expected spans follow from the map being 320 by 460 points. For the world the height
    // decides: the Mercator world is a square, and at 460 points tall only 320 / 460 of its 360
    // degrees fit across, about 250.4, although 358 were asked for. The tall region has 0 because
    // the projection stretches its latitudes, which gives no simple number; its ends are checked
    // instead.
    const Case cases[] = {
        { "a span of 0 shows at the close zoom", region(45.8, 15.97, 0, 0), MKMapView::closeZoomSpan },
        { "a span smaller than the close zoom too", region(45.8, 15.97, 0.001, 0.002), MKMapView::closeZoomSpan },
        { "wider than tall", region(10, 20, 1, 40), 40 },
        { "taller than wide", region(-30, 140, 30, 5), 0 },
        { "across the antimeridian", region(1.5, 180, 1, 20), 20 },
        { "the world", region(0, 0, 160, 358), 360 * 320.0 / 460.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so no zoom or region is left over from the one before.
        Scene scene;
        scene.map->setRegion(c.region, false);
        expectNear(scene.map->convertCoordinate(c.region.center, nullptr), mapMiddle, 0.05f);
        if (c.shownSpan > 0) {
            // The tolerance grows with the span: for 40 degrees it is 0.00004.
            EXPECT_NEAR(scene.shownLongitudeSpan(), c.shownSpan, c.shownSpan * 1e-6);
            continue;
        }
        // Tall: the north and south ends lie on the map's edges, the sides inside.
        const auto& r = c.region;
        const CGPoint north = scene.map->convertCoordinate(
            { r.center.latitude + r.span.latitudeDelta / 2, r.center.longitude }, nullptr);
        const CGPoint south = scene.map->convertCoordinate(
            { r.center.latitude - r.span.latitudeDelta / 2, r.center.longitude }, nullptr);
        // One end touching is enough, because Mercator stretches latitudes more towards the poles
        // while the region's centre stays in the middle. Here the region runs from -15 to -45
        // around -30, and its southern half is drawn longer than its northern half, so the south
        // end reaches y = 480 and the north end stays a little below y = 20.
        EXPECT_TRUE(std::fabs(north.y - 20) < 0.05f || std::fabs(south.y - 480) < 0.05f);
        EXPECT_GE(north.y, 20 - 0.05f);
        EXPECT_LE(south.y, 480 + 0.05f);
        EXPECT_GE(scene.shownLongitudeSpan(), r.span.longitudeDelta);
    }
}

TEST(MapRegion, ARegionThatIsNotOnTheGlobeIsIgnored)
{
    Scene scene;
    const MKCoordinateRegion start = region(45.8, 15.97, 1, 1);
    scene.map->setRegion(start, false);
    // Each entry breaks one condition: a centre that is not a number, an infinite longitude, a
    // latitude beyond the pole, a negative span and a span that is not a number.
    for (const MKCoordinateRegion& bad : { region(NAN, 15, 1, 1), region(45, INFINITY, 1, 1), region(95, 15, 1, 1),
             region(45, 15, -1, 1), region(45, 15, 1, NAN) }) {
        // Asked for with animation but checked without moving the clock. That is enough for the
        // model, since an accepted region shows in region() at once, and start stays in force for
        // the next entry.
        scene.map->setRegion(bad, true);
        EXPECT_EQ(scene.map->region(), start);
        expectNear(scene.map->convertCoordinate(start.center, nullptr), mapMiddle);
    }
}

// ---- Annotation views ----

TEST(MapAnnotationViews, AskedForWhenInSightAndReusedWhenOutOfSight)
{
    Scene scene;
    const std::vector<std::shared_ptr<Spot>> zagreb
        = { spot(45.80, 15.97, "a"), spot(45.81, 15.99, "b"), spot(45.79, 15.95, "c") };
    const std::vector<std::shared_ptr<Spot>> tokyo = { spot(35.68, 139.69, "d"), spot(35.69, 139.70, "e") };
    // Set without animation, so the layout below already works with this region. The three Zagreb
    // spots lie within 0.02 degrees of its centre; the Tokyo ones are more than 120 degrees of
    // longitude away.
    scene.map->setRegion(region(45.8, 15.97, 0.2, 0.2), false);
    scene.map->addAnnotations(zagreb);
    scene.map->addAnnotations(tokyo);
    EXPECT_EQ(scene.map->annotations().size(), 5u);
    EXPECT_EQ(scene.map->annotations()[3], tokyo[0]) << "kept in the order added";
    EXPECT_TRUE(scene.delegate->asked.empty()) << "views are asked for when the map lays out";

    scene.map->layoutIfNeeded();
    ASSERT_EQ(scene.delegate->asked.size(), 3u) << "only the annotations in sight";
    for (const auto& s : zagreb) {
        auto view = scene.map->viewForAnnotation(s);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->annotation(), s);
        EXPECT_EQ(view->mapView(), scene.map);
    }
    for (const auto& s : tokyo)
        EXPECT_FALSE(scene.map->viewForAnnotation(s));
    // Holds the first buttons themselves, not their addresses. Were they freed, a new button could
    // be allocated at an old address and the comparison below would fail for no reason.
    std::vector<std::shared_ptr<UIView>> firstButtons;
    for (const auto& s : zagreb)
        firstButtons.push_back(scene.map->viewForAnnotation(s)->rightCalloutAccessoryView());

    // To Tokyo: the views of Zagreb go to the reuse queue and come back pointed at Tokyo's spots.
    scene.delegate->asked.clear();
    scene.map->setRegion(region(35.68, 139.69, 0.2, 0.2), false);
    scene.map->layoutIfNeeded();
    // Two spots come into sight while three views have become free, so made stays at 3 and one
    // view is left over for the dequeue checks below.
    ASSERT_EQ(scene.delegate->asked.size(), 2u);
    EXPECT_EQ(scene.delegate->made.size(), 3u) << "no view was made";
    for (const auto& s : zagreb)
        EXPECT_FALSE(scene.map->viewForAnnotation(s));
    for (const auto& s : tokyo) {
        auto view = scene.map->viewForAnnotation(s);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->annotation(), s) << "a reused view is pointed at the spot it was asked for";
        for (const auto& old : firstButtons)
            EXPECT_NE(view->rightCalloutAccessoryView(), old) << "every call gives a new button";
    }
    // One of Zagreb's views is still in the queue.
    EXPECT_TRUE(scene.map->dequeueReusableAnnotationViewWithIdentifier("spot"));
    // The call before took the last view out: 3 made less 2 in use left one. An identifier that no
    // view was made with gives null too.
    EXPECT_FALSE(scene.map->dequeueReusableAnnotationViewWithIdentifier("spot"));
    EXPECT_FALSE(scene.map->dequeueReusableAnnotationViewWithIdentifier("other"));

    // A layout that moves nothing asks nothing.
    scene.delegate->asked.clear();
    // Forces a layout with the same spots in sight. Both keep the views they have, so the delegate
    // has nothing to answer.
    scene.map->setNeedsLayout();
    scene.map->layoutIfNeeded();
    EXPECT_TRUE(scene.delegate->asked.empty());
}

TEST(MapAnnotationViews, WithoutAViewFromTheDelegateTheMapShowsItsOwnPinWithACallout)
{
    for (bool withDelegate : { false, true }) {
        SCOPED_TRACE(withDelegate ? "a delegate that answers nothing" : "no delegate");
        // Built without the PinDelegate, so the first round has no delegate and the second has the
        // plain base class, which supplies no view. Both must end with the map's own pin.
        Scene scene(false);
        auto silent = std::make_shared<MKMapViewDelegate>();
        if (withDelegate)
            scene.map->setDelegate(silent);
        auto here = spot(45.8, 15.97, "here");
        scene.map->setRegion(region(45.8, 15.97, 0.2, 0.2), false);
        scene.map->addAnnotation(here);
        // Drawing also lays the map out, and the views are made at layout; before it
        // viewForAnnotation would have nothing to return.
        scene.host.draw();
        auto view = std::dynamic_pointer_cast<MKPinAnnotationView>(scene.map->viewForAnnotation(here));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->canShowCallout());
        scene.tap(scene.pinHead(here));
        EXPECT_TRUE(scene.calloutShows());
    }
}

TEST(MapAnnotationViews, AnAnnotationThatIsNotOnTheGlobeIsKeptButNeverShown)
{
    Scene scene;
    auto nowhere = spot(NAN, 15.97), beyond = spot(95, 15.97), here = spot(45.8, 15.97);
    scene.map->addAnnotations(std::vector<std::shared_ptr<Spot>> { nowhere, beyond, here });
    // Asks for the span of the whole globe, so that the two bad spots cannot be missing just
    // because they lie outside a small region.
    scene.map->setRegion(region(45.8, 15.97, 180, 360), false);
    scene.host.draw();
    EXPECT_EQ(scene.map->annotations().size(), 3u);
    // One request for three annotations: the spots at NAN and at 95 are kept in the list but not
    // even asked about.
    ASSERT_EQ(scene.delegate->asked.size(), 1u);
    EXPECT_EQ(scene.delegate->asked[0], here);
}

// ---- Taps and callouts ----

TEST(MapCallout, ATapOnAPinShowsItsCalloutAndATapElsewhereHidesIt)
{
    Scene scene;
    // The subtitle ends in a NUL character, as EXIF date texts do: 20 characters, not 19.
    // std::string keeps it, so comparing the callout's subtitle below also shows that the text is
    // not cut at the NUL on its way.
    auto pin = std::make_shared<Spot>(45.8, 15.97, "IMG_0001.JPG", std::string("2009:06:15 12:00:00") + '\0');
    scene.map->addAnnotation(pin);
    scene.map->setRegion(region(45.8, 15.97, 2, 2), false);
    scene.host.draw();
    auto view = scene.map->viewForAnnotation(pin);
    ASSERT_TRUE(view);

    scene.tap(scene.pinHead(pin));
    ASSERT_EQ(scene.map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(scene.map->selectedAnnotations()[0], pin);
    EXPECT_TRUE(view->isSelected());
    ASSERT_TRUE(scene.calloutShows());
    auto callout = scene.callout();
    EXPECT_EQ(callout->title(), pin->title());
    EXPECT_EQ(callout->subtitle(), pin->subtitle());
    EXPECT_EQ(callout->accessory(), view->rightCalloutAccessoryView());
    // The bubble stands over the pin, its accessory on its right.
    const CGRect bubble = callout->convertRectToView(callout->bounds(), nullptr);
    // Window y grows downwards, so the bubble's largest y is its lower edge, and that has to lie
    // at or above the middle of the pin's head.
    EXPECT_LE(CGRectGetMaxY(bubble), scene.pinHead(pin).y);
    const CGRect button
        = view->rightCalloutAccessoryView()->convertRectToView(view->rightCalloutAccessoryView()->bounds(), nullptr);
    EXPECT_GT(CGRectGetMidX(button), CGRectGetMidX(bubble));

    // A tap on the bubble keeps it; one on the map elsewhere hides it.
    scene.tap(CGPointMake(CGRectGetMinX(bubble) + 20, CGRectGetMidY(bubble)));
    EXPECT_TRUE(scene.calloutShows());
    // The pin stands at (160, 250) with the bubble above it, so this point near the lower left
    // corner hits neither.
    scene.tap(CGPointMake(40, 440));
    EXPECT_FALSE(scene.calloutShows());
    EXPECT_TRUE(scene.map->selectedAnnotations().empty());
    EXPECT_FALSE(view->isSelected());

    // A drag that starts on the pin moves the map; it selects nothing.
    scene.host.drag(scene.pinHead(pin), CGPointMake(200, 300));
    // The selection was already empty before the drag, so a drag wrongly taken for a tap on the
    // pin would show up here.
    EXPECT_TRUE(scene.map->selectedAnnotations().empty());
}

TEST(MapCallout, ATapOnTheAccessoryGoesToTheDelegateWithTheViewAndTheControl)
{
    Scene scene;
    auto pin = spot(45.8, 15.97, "IMG_0001.JPG");
    scene.map->addAnnotation(pin);
    scene.map->setRegion(region(45.8, 15.97, 2, 2), false);
    scene.host.draw();
    scene.tap(scene.pinHead(pin));
    ASSERT_TRUE(scene.calloutShows());
    auto view = scene.map->viewForAnnotation(pin);
    auto button = view->rightCalloutAccessoryView();
    // Worked out while the callout shows, because that is when the button stands in the bubble and
    // its rectangle is the place to tap.
    const CGRect box = button->convertRectToView(button->bounds(), nullptr);

    scene.tap(CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box)));
    ASSERT_EQ(scene.delegate->tapped.size(), 1u);
    EXPECT_EQ(scene.delegate->tapped[0].map, scene.map.get());
    EXPECT_EQ(scene.delegate->tapped[0].view, view);
    EXPECT_EQ(scene.delegate->tapped[0].control, button);

    // A replaced accessory shows in the callout at once; the old one reports nothing any more.
    auto replacement = UIButton::buttonWithType(UIButtonType::DetailDisclosure);
    view->setRightCalloutAccessoryView(replacement);
    EXPECT_EQ(scene.callout()->accessory(), replacement);
    EXPECT_FALSE(button->superview());
    // Fires the old button's event directly, since it no longer stands anywhere it could be
    // tapped. The count staying at 1 shows that the map stopped listening to it. The unchecked
    // cast holds because PinDelegate hands out UIButtons.
    std::static_pointer_cast<UIControl>(button)->sendActionsForControlEvent(UIControlEvent::TouchUpInside);
    EXPECT_EQ(scene.delegate->tapped.size(), 1u);
    replacement->sendActionsForControlEvent(UIControlEvent::TouchUpInside);
    ASSERT_EQ(scene.delegate->tapped.size(), 2u);
    EXPECT_EQ(scene.delegate->tapped[1].control, replacement);
}

TEST(MapCallout, ThePinInFrontTakesTheTapAndASelectionThatLeavesTheRegionEnds)
{
    Scene scene;
    // 0.001 degrees of latitude apart, which at this zoom, about 640 points to a degree of
    // longitude, is roughly one point. The two heads overlap almost fully, so a tap on the
    // northern one lies on both. South is added first, so a map that put later pins in front would
    // select north and fail.
    auto north = spot(45.8005, 15.97, "north"), south = spot(45.7995, 15.97, "south");
    // 0.23 degrees east of the centre, about 147 points, so it stands near x = 307: still in
    // sight, yet well away from the pair.
    auto untitled = std::make_shared<Spot>(45.9, 16.2, std::nullopt);
    scene.map->addAnnotations(std::vector<std::shared_ptr<Spot>> { south, north, untitled });
    scene.map->setRegion(region(45.8, 15.97, 0.5, 0.5), false);
    scene.host.draw();
    // The southern pin stands in front of the northern one, whatever the order added.
    scene.tap(scene.pinHead(north));
    ASSERT_EQ(scene.map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(scene.map->selectedAnnotations()[0], south);

    // An annotation without a title has no callout.
    scene.tap(scene.pinHead(untitled));
    ASSERT_EQ(scene.map->selectedAnnotations().size(), 1u);
    // A missing title prevents the callout, not the selection. The new selection also replaces
    // south's, so the bubble shown for that one has to go.
    EXPECT_EQ(scene.map->selectedAnnotations()[0], untitled);
    EXPECT_FALSE(scene.calloutShows());

    // Selects from code, where the overlap does not matter: the northern pin can be chosen
    // although a tap at its place reaches the southern one.
    scene.map->selectAnnotation(north, false);
    EXPECT_TRUE(scene.calloutShows());
    scene.map->setRegion(region(-33.9, 151.2, 1, 1), false);
    scene.host.draw();
    EXPECT_TRUE(scene.map->selectedAnnotations().empty());
    EXPECT_FALSE(scene.calloutShows());
}

// ---- Gestures ----

TEST(MapGestures, ADragPansAndAPinchOrADoubleTapZoomsAboutThePoint)
{
    Scene scene;
    auto pin = spot(45.8, 15.97);
    scene.map->addAnnotation(pin);
    scene.map->setRegion(region(45.8, 15.97, 4, 4), false);
    scene.host.draw();

    const CGPoint from { 100, 200 }, to { 150, 260 };
    // The place under the finger before the drag. After a move of 50 points right and 60 down the
    // same place must be under the end point, within 1e-9 degrees, which shows that the map
    // follows the finger exactly.
    const CLLocationCoordinate2D grabbed = scene.map->convertPoint(from, nullptr);
    scene.host.drag(from, to);
    const CLLocationCoordinate2D under = scene.map->convertPoint(to, nullptr);
    EXPECT_NEAR(under.latitude, grabbed.latitude, 1e-9);
    EXPECT_NEAR(under.longitude, grabbed.longitude, 1e-9);
    // The pin's view has followed: its needle's tip (its frame is in the map's coordinates)
    // stands on the pin's point.
    scene.host.draw();
    auto view = scene.map->viewForAnnotation(pin);
    ASSERT_TRUE(view);
    const CGRect frame = view->frame();
    // Both sides are in the map's own coordinates, hence the map as target instead of null. In
    // window points the two would differ by the 20 points the map lies below the window's top.
    expectNear(CGPointMake(CGRectGetMidX(frame), CGRectGetMaxY(frame)),
        scene.map->convertCoordinate(pin->coordinate(), scene.map.get()), 0.01f);
    // The region is what is in sight now.
    const CLLocationCoordinate2D middle = scene.map->convertPoint(mapMiddle, nullptr);
    EXPECT_NEAR(scene.map->region().center.latitude, middle.latitude, 1e-9);
    EXPECT_NEAR(scene.map->region().center.longitude, middle.longitude, 1e-9);
    EXPECT_NEAR(scene.map->region().span.longitudeDelta, scene.shownLongitudeSpan(), 1e-9);

    // Away from the middle on purpose: a zoom about the map's centre would give the right span but
    // move the place under this point.
    const CGPoint at { 80, 120 };
    // The span before both zooms serves for both checks. The pinch halves it and the double tap
    // halves it again, so 4 degrees would become 2 and then 1.
    const double span = scene.shownLongitudeSpan();
    const CLLocationCoordinate2D pinched = scene.map->convertPoint(at, nullptr);
    scene.host.pinch(2, at);
    EXPECT_NEAR(scene.shownLongitudeSpan(), span / 2, 1e-9);
    EXPECT_NEAR(scene.map->convertPoint(at, nullptr).latitude, pinched.latitude, 1e-9);
    EXPECT_NEAR(scene.map->convertPoint(at, nullptr).longitude, pinched.longitude, 1e-9);

    const CLLocationCoordinate2D tapped = scene.map->convertPoint(at, nullptr);
    scene.host.doubleTap(at);
    EXPECT_NEAR(scene.map->region().span.longitudeDelta, span / 4, 1e-9) << "the region changes at once";
    // The double tap is animated: region() has its final value above, but the picture and the
    // place under the finger are compared only after the animation has run.
    scene.clock.advance(MKMapView::regionAnimationSeconds);
    scene.host.draw();
    EXPECT_NEAR(scene.shownLongitudeSpan(), span / 4, 1e-9);
    EXPECT_NEAR(scene.map->convertPoint(at, nullptr).longitude, tapped.longitude, 1e-9);
}

TEST(MapGestures, ZoomAndPanStopAtTheEdgesOfTheWorld)
{
    Scene scene;
    // A thousandfold zoom out would shrink the world far below the map's size. It stops when the
    // square world is 460 points tall, which leaves 320 / 460 of 360 degrees across.
    scene.host.pinch(1e-3f, mapMiddle);
    EXPECT_NEAR(scene.shownLongitudeSpan(), 360 * 320.0 / 460.0, 1e-6) << "the world is at least as tall as the map";
    // Pulls the map down by 360 points. At this zoom the world is exactly as tall as the map, so
    // there is no room to move up or down.
    scene.host.drag(CGPointMake(160, 100), CGPointMake(160, 460));
    EXPECT_NEAR(scene.map->convertPoint(CGPointMake(160, 20), nullptr).latitude, MKMercatorLatitudeLimit, 1e-6)
        << "the top of the world stays at the top of the map";

    // Round the world eastwards: past the antimeridian the west comes back.
    scene.map->setRegion(region(0, 170, 10, 20), false);
    scene.host.drag(CGPointMake(300, 250), CGPointMake(20, 250));
    // 20 degrees across 320 points is 1/16 of a degree to a point, so the drag of 280 points moves
    // the centre 17.5 degrees east: from 170 to 187.5, which has to be reported as -172.5.
    EXPECT_LT(scene.map->region().center.longitude, -170);
    EXPECT_GT(scene.map->region().center.longitude, -180);

    scene.host.pinch(1e6f, mapMiddle);
    // The limit for a pinch is closestZoomSpan, a constant apart from the closeZoomSpan that
    // setRegion uses for very small regions.
    EXPECT_NEAR(scene.shownLongitudeSpan(), MKMapView::closestZoomSpan, 1e-9);
}

// ---- The base map ----

TEST(MapBaseMap, DecodesATopologysLandAndTheBordersBetweenCountries)
{
    // Two countries side by side on a 1° grid: A is the square (0,0)-(1,1), B the square
    // (1,0)-(2,1). Arc 0 is their common side, from (1,0) up to (1,1); arc 1 runs round A's other
    // three sides from (1,1) to (1,0); arc 2 round B's from (1,0) to (1,1). The positions are
    // quantized (scale 1, translate 0) and delta-encoded. B walks arc 0 backwards (~0 = -1).
    const char* topology = R"({
        "type": "Topology",
        "transform": {"scale": [1, 1], "translate": [0, 0]},
        "arcs": [
            [[1, 0], [0, 1]],
            [[1, 1], [-1, 0], [0, -1], [1, 0]],
            [[1, 0], [1, 0], [0, 1], [-1, 0]]
        ],
        "objects": {
            "countries": {"type": "GeometryCollection", "geometries": [
                {"type": "Polygon", "arcs": [[0, 1]]},
                {"type": "Polygon", "arcs": [[2, -1]]}
            ]},
            "land": {"type": "GeometryCollection", "geometries": [
                {"type": "MultiPolygon", "arcs": [[[1, 2]]]}
            ]}
        }
    })";
    auto data = MKDecodeTopology(topology);
    ASSERT_TRUE(data);
    // Takes longitude first, in the order of the topology's positions, and swaps them for the
    // coordinate, which has latitude first.
    auto at = [](double longitude, double latitude) { return MKMapPointForCoordinate({ latitude, longitude }); };

    // The land is one ring round both squares: arc 1 then arc 2, the shared corner kept once.
    ASSERT_EQ(data->land.size(), 1u);
    // Arc 1 decodes to four points and arc 2 to four; with (1, 0) kept once that makes seven. The
    // last equals the first, so the ring is closed.
    const std::vector<MKMapPoint> ring = { at(1, 1), at(0, 1), at(0, 0), at(1, 0), at(2, 0), at(2, 1), at(1, 1) };
    ASSERT_EQ(data->land[0].points.size(), ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_NEAR(data->land[0].points[i].x, ring[i].x, 1e-12) << i;
        EXPECT_NEAR(data->land[0].points[i].y, ring[i].y, 1e-12) << i;
    }
    EXPECT_NEAR(data->land[0].min.x, at(0, 0).x, 1e-12);
    EXPECT_NEAR(data->land[0].max.x, at(2, 0).x, 1e-12);

    // Only the common side is a border.
    ASSERT_EQ(data->borders.size(), 1u);
    ASSERT_EQ(data->borders[0].points.size(), 2u);
    // The border runs in the arc's stored direction, from (1, 0) up to (1, 1), although the second
    // country walks it backwards.
    EXPECT_NEAR(data->borders[0].points[0].y, at(1, 0).y, 1e-12);
    EXPECT_NEAR(data->borders[0].points[1].y, at(1, 1).y, 1e-12);
}

TEST(MapBaseMap, RingsAcrossTheAntimeridianStayWholeAndARingRoundAPoleClosesAlongTheEdge)
{
    // Unquantized positions. An island from 179°E to 179°W, and a coast that goes round the south
    // pole at 70°S.
    const char* topology = R"({
        "type": "Topology",
        "arcs": [
            [[179, 10], [-179, 10], [-179, 11], [179, 11], [179, 10]],
            [[-180, -70], [-60, -70], [60, -70], [180, -70], [-180, -70]]
        ],
        "objects": {"land": {"type": "GeometryCollection", "geometries": [
            {"type": "Polygon", "arcs": [[0]]},
            {"type": "Polygon", "arcs": [[1]]}
        ]}}
    })";
    auto data = MKDecodeTopology(topology);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->land.size(), 2u);
    const auto& island = data->land[0];
    // Map points count the world's width as 1. Converted one by one, 179 and -179 would land near
    // opposite edges, about 0.994 apart; going on past the edge gives 2 / 360, about 0.0056.
    EXPECT_NEAR(island.max.x - island.min.x, 2.0 / 360, 1e-12) << "two degrees wide, not the whole world";
    const auto& coast = data->land[1];
    // The five positions given plus two added at the bottom edge. The fifth is at -180 again but
    // is carried on to x = 1, a full world from the first, and this is what marks the ring as
    // going round the pole. The added points close it along the edge, not straight back across the
    // map.
    ASSERT_EQ(coast.points.size(), 7u);
    EXPECT_EQ(coast.points[4].x, 1.0) << "the way round ends one world east of where it began";
    EXPECT_EQ(coast.points[5].y, 1.0) << "then down to the bottom of the map";
    EXPECT_EQ(coast.points[6].y, 1.0);
    EXPECT_EQ(coast.points[6].x, coast.points[0].x);
}

TEST(MapBaseMap, WhatIsNotATopologyGivesNoDataAndABadRingIsLeftOut)
{
    for (const char* text : { "", "not json", "[]", R"({"type": "Feature"})", R"({"type": "Topology"})",
             R"({"type": "Topology", "arcs": [[[0, "a"]]]})",
             R"({"type": "Topology", "arcs": [], "transform": {"scale": [1]}})" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MKDecodeTopology(text));
    }
    // Four polygons of one ring each. Arc 0 is closed by itself, and -1 is ~0, the same arc
    // backwards, so both are good. The other two are dropped without spoiling the rest of the
    // data.
    auto data = MKDecodeTopology(R"({"type": "Topology", "arcs": [[[0, 0], [1, 0], [1, 1], [0, 0]]],
        "objects": {"land": {"type": "MultiPolygon", "arcs": [[[0]], [[5]], [["x"]], [[-1]]]}}})");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->land.size(), 2u) << "arc 5 and \"x\" name no arc";
}

// ---- The picture ----

namespace {

struct Rgb {
    int red, green, blue;
};

// Splits a pixel laid out as 0xAARRGGBB and ignores its alpha: 0xFF102030 gives 16, 32 and 48.
Rgb rgb(uint32_t pixel)
{
    return { static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
        static_cast<int>(pixel & 0xFF) };
}

// The colour's channels run from 0 to 1 and are scaled to 0 to 255 before comparing. With the
// default tolerance a channel of 0.5 becomes 128 and accepts 122 to 134, and all three channels
// have to match.
bool looksLike(uint32_t pixel, MKBaseMap::Colour colour, int tolerance = 6)
{
    const Rgb p = rgb(pixel);
    return std::abs(p.red - static_cast<int>(std::lround(colour.red * 255))) <= tolerance
        && std::abs(p.green - static_cast<int>(std::lround(colour.green * 255))) <= tolerance
        && std::abs(p.blue - static_cast<int>(std::lround(colour.blue * 255))) <= tolerance;
}

// Sets $ORVELO_SOURCE_DIR for a scope, and makes the base map look for its data again.
class SourceDirectory {
public:
    explicit SourceDirectory(const char* value)
    {
        // Copied into a string before the variable is changed, because the pointer from getenv may
        // not survive setenv or unsetenv.
        if (const char* old = std::getenv("ORVELO_SOURCE_DIR"))
            saved_ = old;
        if (value)
            setenv("ORVELO_SOURCE_DIR", value, 1);
        else
            unsetenv("ORVELO_SOURCE_DIR");
        // Has to come after the change: the base map looks for its data again here and would
        // otherwise find the old folder.
        MKBaseMap::reload();
    }
    // Puts back what was there, or removes the variable if it was not set, and reloads so that
    // later tests get their map data again.
    ~SourceDirectory()
    {
        if (saved_)
            setenv("ORVELO_SOURCE_DIR", saved_->c_str(), 1);
        else
            unsetenv("ORVELO_SOURCE_DIR");
        MKBaseMap::reload();
    }

private:
    // Empty when the variable was not set at all, which is different from being set to an empty
    // text.
    std::optional<std::string> saved_;
};

std::string picturePath(const char* name)
{
    return testing::TempDir() + name;
}

} // namespace

TEST(MapPicture, LandAndOceanFromTheDataAndPlainOceanWithoutIt)
{
    ASSERT_TRUE(std::getenv("ORVELO_SOURCE_DIR")) << "ctest sets the source folder";
    const CLLocationCoordinate2D australia { -25, 134 }, tasmanSea { -37, 155 };
    {
        Scene scene;
        scene.map->setRegion(region(-30, 140, 30, 40), false);
        scene.host.draw();
        // The detailed data comes from a background queue, so the test runs the main loop until it
        // is in and then draws again. The pixels are read from that second picture, not from the
        // first.
        ASSERT_TRUE(runMainLoopUntil([] { return MKBaseMap::isComplete(); }));
        scene.host.draw();
        scene.host.writePNG(picturePath("map-australia.png"));
        EXPECT_TRUE(
            looksLike(scene.host.pixelAt(scene.map->convertCoordinate(australia, nullptr)), MKBaseMap::landColour));
        EXPECT_TRUE(
            looksLike(scene.host.pixelAt(scene.map->convertCoordinate(tasmanSea, nullptr)), MKBaseMap::oceanColour));
    }
    {
        // Declared before the scene, so the scene is gone before the variable and the data are
        // restored at the end of the block.
        SourceDirectory none(nullptr);
        Scene scene;
        scene.map->setRegion(region(-30, 140, 30, 40), false);
        scene.host.draw();
        EXPECT_TRUE(MKBaseMap::isComplete()) << "nothing to wait for";
        EXPECT_TRUE(
            looksLike(scene.host.pixelAt(scene.map->convertCoordinate(australia, nullptr)), MKBaseMap::oceanColour));
        // The graticule still shows: a line of longitude crosses the middle row somewhere.
        int lighter = 0;
        // Half-point steps at a scale of 2 visit each pixel of the row, so even a line one pixel
        // wide cannot be skipped.
        for (float x = 0; x < 320; x += 0.5f) {
            const Rgb p = rgb(scene.host.pixelAt(CGPointMake(x, 250)));
            // A margin of 10 levels of red, more than the 6 that looksLike allows, so a slight
            // variation of the ocean does not count as a line.
            lighter += p.red > static_cast<int>(MKBaseMap::oceanColour.red * 255) + 10;
        }
        EXPECT_GT(lighter, 0);
    }
}

TEST(MapPicture, PinsAreRedAtTheirPointAndPinsOnOnePixelLookLikeOne)
{
    Scene scene;
    auto one = spot(45.8, 15.97);
    scene.map->setRegion(region(45.8, 15.97, 1, 1), false);
    scene.map->addAnnotation(one);
    scene.host.draw();
    const Rgb head = rgb(scene.host.pixelAt(scene.pinHead(one)));
    EXPECT_GT(head.red, 150);
    EXPECT_LT(head.green, 90);
    scene.host.writePNG(picturePath("map-pin.png"));
    // The map's rows only: the status bar shows the time.
    auto mapRows = [&] {
        cairo_surface_t* surface = scene.host.surface();
        const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Skips 40 pixel rows, the 20 points above the map at a scale of 2, and copies the rest.
        // The copy matters: the next draw may paint over the host's surface, while single must
        // keep the first picture.
        return std::vector<unsigned char>(
            data + 40 * stride, data + static_cast<size_t>(cairo_image_surface_get_height(surface)) * stride);
    };
    const std::vector<unsigned char> single = mapRows();

    // Forty more on the same point, and one a hair away: painted once, the picture is the same.
    std::vector<std::shared_ptr<Spot>> more;
    for (int i = 0; i < 40; ++i)
        more.push_back(spot(45.8, 15.97));
    // At about 640 pixels to a degree, 1e-7 degrees is less than a thousandth of a pixel, so this
    // pin falls on the same pixel though its coordinate differs.
    more.push_back(spot(45.8 + 1e-7, 15.97 + 1e-7));
    scene.map->addAnnotations(more);
    scene.host.draw();
    // The first pin, forty more and the near one. Every annotation still gets a view of its own;
    // it is in the painting that pins on one pixel count once.
    EXPECT_EQ(scene.delegate->asked.size(), 42u);
    EXPECT_TRUE(mapRows() == single);
}

TEST(MapPicture, PinsAtTheEdgesAreCutByTheMap)
{
    // A map smaller than the window, with pins whose image reaches past each of its edges; the
    // window around it is black. (The address sanitizer watches the writes at the picture's edge.)
    Scene scene;
    // The map now covers x from 40 to 280 and y from 60 to 440 in the window. The points below are
    // chosen around these edges.
    scene.map->setFrame(CGRectMake(40, 60, 240, 380));
    scene.map->setRegion(region(0, 0, 10, 10), false);
    scene.map->layoutIfNeeded();
    std::vector<std::shared_ptr<Spot>> edges;
    for (CGPoint p :
        { CGPointMake(40.5f, 250), CGPointMake(279.5f, 250), CGPointMake(160, 61), CGPointMake(160, 455) }) {
        // Turns a wanted window point into the coordinate whose pin has its tip there. This works
        // only after the region is set and laid out, and it also works for the last point, 15
        // points below the map.
        const CLLocationCoordinate2D c = scene.map->convertPoint(p, nullptr);
        edges.push_back(spot(c.latitude, c.longitude));
    }
    scene.map->addAnnotations(edges);
    scene.host.draw();
    scene.host.writePNG(picturePath("map-edges.png"));
    auto red = [&](CGPoint p) {
        const Rgb c = rgb(scene.host.pixelAt(p));
        return c.red > 150 && c.green < 90;
    };
    // Masks the alpha away, so black means that red, green and blue are all 0.
    auto black = [&](CGPoint p) { return (scene.host.pixelAt(p) & 0xFFFFFF) == 0; };
    // 18 points above the tips at y = 250, at the height of the heads. The samples lie in pairs on
    // both sides of the map's edges at x = 40 and x = 280.
    EXPECT_TRUE(red(CGPointMake(42, 232))) << "the left pin's head, inside";
    EXPECT_TRUE(black(CGPointMake(38, 232))) << "and nothing of it outside";
    EXPECT_TRUE(red(CGPointMake(279, 232)));
    EXPECT_TRUE(black(CGPointMake(282, 232)));
    EXPECT_TRUE(black(CGPointMake(160, 55))) << "the top pin's head lies above the map";
    EXPECT_TRUE(red(scene.pinHead(edges[3])));
    // One point below the map's edge at 440, where the needle of the pin with its tip at 455 would
    // show if it were not cut.
    EXPECT_TRUE(black(CGPointMake(160, 441))) << "below the map";

    // Pins at the picture's own edges.
    scene.map->setFrame(CGRectMake(0, 20, 320, 460));
    scene.map->layoutIfNeeded();
    std::vector<std::shared_ptr<Spot>> corners;
    for (CGPoint p :
        { CGPointMake(0.5f, 470), CGPointMake(319.5f, 479.5f), CGPointMake(319, 495), CGPointMake(2, 30) }) {
        // Converted after the new frame is laid out, so the points refer to the map's new place.
        // The third lies 15 points below the picture, and its head reaches back into it.
        const CLLocationCoordinate2D c = scene.map->convertPoint(p, nullptr);
        corners.push_back(spot(c.latitude, c.longitude));
    }
    scene.map->addAnnotations(corners);
    scene.host.draw();
    EXPECT_TRUE(red(CGPointMake(319, 478))) << "a pin below the map shows its head";
}

TEST(MapPicture, PinsPaintedStraightIntoPixelsLookAsIfEachWerePaintedWhole)
{
    // A crowd of pins over a patterned picture, painted straight into its pixels inside a clip
    // that cuts pins at every edge (two of them the picture's own), against cairo painting every
    // pin whole, back to front, inside the same clip: the picture is the same to the bit.
    const MKPinImage& image = MKPinImage::atScale(2);
    const int width = 120, height = 90;
    // Left, top, right and bottom in pixels. The left edge at 0 and the bottom at 90 are the
    // picture's own; the top at 7 and the right at 111 cut inside it. The painter gets no picture
    // size, so the clip has to stay within 120 by 90.
    const MKPinImage::Clip clip { 0, 7, 111, height };
    // A fixed seed, so a failure comes back with the same pins on the next run.
    std::mt19937 random(7);
    // From one whole image before the edge up to the edge itself, so the crowd holds pins cut on
    // every side and some that lie fully outside.
    std::uniform_int_distribution<int> across(-image.width(), width), down(-image.height(), height);
    std::vector<std::pair<int, int>> pins; // image top lefts, in drawing order
    for (int i = 0; i < 1500; ++i)
        pins.push_back({ across(random), down(random) });
    // Lower pins come later and so stand in front. Pins on the same row may end up in either
    // order, which does not matter because both ways of painting walk the same list.
    std::sort(pins.begin(), pins.end(), [](auto a, auto b) { return a.second < b.second; });
    // Added at the end, in front of all the others and out of the row order. The one at 700 is
    // then covered by its double and must be left out.
    pins.push_back(pins[700]); // two on one pixel: the one in front is painted

    auto background = [&] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        // Gives neighbouring pixels different opaque colours, so a pin off by one pixel or blended
        // wrongly changes the bytes. The product wraps at 32 bits and the shift leaves 24 for the
        // colour: pixel 0 is 0xFF000000 and pixel 1 is 0xFF9E3779. The caller has to destroy the
        // surface.
        for (int i = 0; i < width * height; ++i)
            pixels[i] = 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u) >> 8);
        cairo_surface_mark_dirty(surface);
        return surface;
    };
    auto picture = [&](cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(surface) * height);
    };
    auto expected = [&] {
        cairo_surface_t* surface = background();
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        cairo_clip(cr);
        std::set<std::pair<int, int>> inFront;
        std::vector<bool> painted(pins.size());
        // Walks from front to back, so the first pin met at a position is the one in front and a
        // later one there is refused by the set. Index 1500 is marked as painted and its double at
        // 700 is not.
        for (size_t k = pins.size(); k-- > 0;)
            painted[k] = inFront.insert(pins[k]).second;
        for (size_t k = 0; k < pins.size(); ++k) {
            if (!painted[k])
                continue;
            cairo_set_source_surface(cr, image.surface(), pins[k].first, pins[k].second);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        const std::vector<unsigned char> bytes = picture(surface);
        cairo_surface_destroy(surface);
        return bytes;
    };
    // Lives outside the lambda so that it keeps what it found from one picture to the next; a new
    // painter for each call would leave the repeated painting below untested.
    MKPinPainter painter;
    auto painted = [&] {
        cairo_surface_t* surface = background();
        // The order matters: begin with the image and clip, add the pins from back to front, then
        // paint. Cairo is told afterwards, because the pixels were written without it.
        painter.begin(image, clip);
        for (const auto& [x, y] : pins)
            painter.add(x, y);
        painter.paint(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
        cairo_surface_mark_dirty(surface);
        const std::vector<unsigned char> bytes = picture(surface);
        cairo_surface_destroy(surface);
        return bytes;
    };

    const std::vector<unsigned char> first = expected();
    EXPECT_TRUE(painted() == first);
    EXPECT_TRUE(painted() == first) << "the same pins again, from the strokes found before";
    // The number of pins, the clip and the rows stay the same and one x changes by a pixel, so a
    // painter that compared less than the positions themselves would repeat its old picture. The
    // reference picture is made anew from the changed list.
    pins[900].first += 1;
    EXPECT_TRUE(painted() == expected()) << "a pin moved: the strokes are found anew";
}
