#include "MyMapController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "MockPhotoSource.h"
#include "PhotoViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

#include <utility>

namespace {

// Pin views are reused under this identifier.
const std::string kAnnotationIdentifier = "myAnnotation";

} // namespace

MyMapController::~MyMapController()
{
    loadingProgress_.reset();
    operationQueue_.reset();
    myMap_.reset();
    locations_.reset();
    // The base's teardown follows.
}

// ---- Properties ----

std::shared_ptr<const PhotoLocationArray> MyMapController::locations() const
{
    std::lock_guard lock(sharedFieldsLock_);
    return locations_;
}

void MyMapController::setLocations(std::shared_ptr<const PhotoLocationArray> locations)
{
    std::shared_ptr<const PhotoLocationArray> previous;
    {
        std::lock_guard lock(sharedFieldsLock_);
        previous = std::exchange(locations_, std::move(locations));
    }
    // An earlier scan's array is given up here, outside the lock.
}

std::shared_ptr<MKMapView> MyMapController::myMap() const
{
    std::lock_guard lock(sharedFieldsLock_);
    return myMap_;
}

void MyMapController::setMyMap(std::shared_ptr<MKMapView> myMap)
{
    std::shared_ptr<MKMapView> previous;
    {
        std::lock_guard lock(sharedFieldsLock_);
        previous = std::exchange(myMap_, std::move(myMap));
    }
}

void MyMapController::setOperationQueue(std::shared_ptr<NSOperationQueue> operationQueue)
{
    operationQueue_ = std::move(operationQueue);
}

// ---- The screen ----

void MyMapController::loadView()
{
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    setMyMap(MKMapView::initWithFrame(frame));
    myMap()->setDelegate(weakSelf<MyMapController>());
    setView(myMap());
}

void MyMapController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    UIApplication::sharedApplication()->setStatusBarStyle(1, false); // black translucent
    const auto navigation = navigationController();
    if (navigation) {
        navigation->toolbar()->setBarStyle(1); // black
        navigation->toolbar()->setTranslucent(true);
        navigation->setNavigationBarHidden(true, false);
        navigation->setToolbarHidden(false, false);
    }

    // The progress bar lies on the toolbar as a plain subview, not as an item; it starts empty.
    loadingProgress_ = UIProgressView::initWithProgressViewStyle(1); // the bar style
    loadingProgress_->setFrame(CGRectMake(40.0f, 17.0f, 240.0f, 40.0f));
    if (navigation)
        navigation->toolbar()->addSubview(loadingProgress_);

    // One scan per load of the view; the queue keeps the operation, which keeps this screen.
    setOperationQueue(NSOperationQueue::init());
    auto operation = NSInvocationOperation::initWithTarget(
        self<MyMapController>(), &MyMapController::getPhotoLocations, std::shared_ptr<NSObject>());
    operationQueue()->addOperation(std::move(operation));
}

void MyMapController::viewWillAppear(bool)
{
    if (const auto navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void MyMapController::didReceiveMemoryWarning()
{
    UIViewController::didReceiveMemoryWarning();
}

void MyMapController::viewDidUnload()
{
}

// ---- The scan ----

void MyMapController::getPhotoLocations(std::shared_ptr<NSObject>)
{
    auto handler = std::make_shared<PhotoHandler>();
    handler->setDelegate(weakSelf<MyMapController>());
    const std::shared_ptr<const PhotoLocationArray> locations = handler->allPhotoLocations();
    setLocations(locations);
    handler.reset();

    // Both calls get the array this scan stored, even when a scan of a rebuilt view has stored
    // its own since. They take their own reference to the map: it is the main thread's to destroy.
    performOnMainThread([map = myMap(), locations] { map->addAnnotations(*locations); });
    performOnMainThread([screen = self<MyMapController>(), locations] { screen->zoomiraj(locations); });
}

void MyMapController::pictureLoadingProgress(float fraction)
{
    NSLog("Progress: %.2f", static_cast<double>(fraction));
    performOnMainThread([screen = self<MyMapController>(), fraction] { screen->setProgress(fraction); });
}

void MyMapController::setProgress(float progress)
{
    loadingProgress_->setProgress(progress);
}

// ---- The zoom ----

void MyMapController::zoomiraj(std::shared_ptr<const PhotoLocationArray> locations)
{
    if (const auto navigation = navigationController())
        navigation->setToolbarHidden(true, false);
    const MKCoordinateRegion region = calculateRegionForAnnotations(locations ? *locations : PhotoLocationArray {});
    myMap()->setRegion(region, true);
}

MKCoordinateRegion MyMapController::calculateRegionForAnnotations(const PhotoLocationArray& annotations)
{
    // The running extremes are single precision and start at 0.0; an extreme that equals 0.0
    // counts as not yet set, and takes the next value without a comparison.
    float lowestLatitude = 0.0f;
    float lowestLongitude = 0.0f;
    float highestLatitude = 0.0f;
    float highestLongitude = 0.0f;
    for (const auto& location : annotations) {
        const CLLocationCoordinate2D coordinate = location->coordinate();
        if (lowestLatitude == 0.0f || coordinate.latitude < static_cast<double>(lowestLatitude))
            lowestLatitude = static_cast<float>(coordinate.latitude);
        if (lowestLongitude == 0.0f || coordinate.longitude < static_cast<double>(lowestLongitude))
            lowestLongitude = static_cast<float>(coordinate.longitude);
        if (highestLatitude == 0.0f || coordinate.latitude > static_cast<double>(highestLatitude))
            highestLatitude = static_cast<float>(coordinate.latitude);
        if (highestLongitude == 0.0f || coordinate.longitude > static_cast<double>(highestLongitude))
            highestLongitude = static_cast<float>(coordinate.longitude);
    }

    const float centreLatitude = (lowestLatitude + highestLatitude) / 2.0f;
    const float latitudeSpan = highestLatitude - lowestLatitude;
    NSLog("%.4f, %.4f", static_cast<double>(lowestLatitude), static_cast<double>(highestLatitude));
    const float centreLongitude = (lowestLongitude + highestLongitude) / 2.0f;
    const float longitudeSpan = highestLongitude - lowestLongitude;
    NSLog("%.4f, %.4f, %.4f, %.4f", static_cast<double>(centreLatitude), static_cast<double>(centreLongitude),
        static_cast<double>(latitudeSpan), static_cast<double>(longitudeSpan));

    auto centre
        = CLLocation::initWithLatitude(static_cast<double>(centreLatitude), static_cast<double>(centreLongitude));
    const MKCoordinateSpan span
        = MKCoordinateSpanMake(static_cast<double>(latitudeSpan), static_cast<double>(longitudeSpan));
    const CLLocationCoordinate2D centreCoordinate = centre->coordinate();
    centre.reset();
    return MKCoordinateRegionMake(centreCoordinate, span);
}

// ---- The map's delegate ----

std::shared_ptr<MKAnnotationView> MyMapController::viewForAnnotation(
    MKMapView& mapView, const std::shared_ptr<MKAnnotation>& annotation)
{
    std::shared_ptr<MKAnnotationView> view = mapView.dequeueReusableAnnotationViewWithIdentifier(kAnnotationIdentifier);
    if (view)
        view->setAnnotation(annotation);
    else
        view = MKPinAnnotationView::initWithAnnotation(annotation, kAnnotationIdentifier);
    auto button = UIButton::buttonWithType(2); // detail disclosure
    view->setCanShowCallout(true);
    view->setRightCalloutAccessoryView(std::move(button));
    return view;
}

void MyMapController::calloutAccessoryControlTapped(
    MKMapView&, const std::shared_ptr<MKAnnotationView>& view, const std::shared_ptr<UIControl>&)
{
    // Every annotation on the map is a record of the scan; a reused pin view shows the record of
    // the pin it stands for now.
    auto location = std::static_pointer_cast<PhotoLocation>(view->annotation());
    std::optional<std::string> photoURL = location->photoURL();
    std::optional<std::string> smallPhotoURL = location->smallPhotoURL();
    auto photo = MockPhoto::initWithURL(std::move(photoURL), std::move(smallPhotoURL), CGSizeMake(2048.0f, 1536.0f));
    auto source = MockPhotoSource::initWithType(MockPhotoSource::typeWaitsForLoad, location->title(),
        std::make_shared<const std::vector<std::shared_ptr<PhotoItem>>>(1, photo), nullptr);
    auto browser = PhotoViewController::initWithPhoto<PhotoViewController>(photo);
    // The browser asks the source to load right here, so the two seconds count from the tap.
    browser->setPhotoSource(source);
    photo.reset();
    source.reset();
    if (auto navigation = navigationController())
        navigation->pushViewController(browser, true);
    browser.reset();
}
