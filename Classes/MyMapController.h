#pragma once
// The map screen: a map that fills the screen, the photo scan on a background queue with its
// progress in the toolbar, one pin per photo record, and the zoom to the records when the scan
// ends.
//
// Threads: the scan (getPhotoLocations, and inside it pictureLoadingProgress) runs on the thread
// of the screen's operation queue; everything else runs on the main thread. Values reach the main
// thread only as queued calls: each progress value, then the records array, first to the map's
// addAnnotations and then to zoomiraj. The operation holds the screen until it has run, and
// every queued call holds its receiver and its argument until it has run.
//
// The scan's thread writes locations and reads myMap and locations; the main thread writes myMap
// when it builds the view, and a view built again after an unload can be built while an earlier
// scan still runs. So those two fields are read and written under a lock; the others belong to
// the main thread alone.
//
// Ownership: the screen holds its map view, its queue, its latest progress bar and the records
// array of the latest scan; the map view refers back to it, its delegate, weakly.

#include "Foundation/NSObject.h"
#include "Foundation/NSOperationQueue.h"
#include "MapKit/MKMapView.h"
#include "PhotoHandler.h"
#include "PhotoLocation.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <mutex>

class MyMapController : public UIViewController, public MKMapViewDelegate, public PhotoHandlerDelegate {
public:
    ~MyMapController() override;

    // ---- Properties ----
    /// The records of the last completed scan, in the scan's order; none until the first ends.
    std::shared_ptr<const PhotoLocationArray> locations() const;
    void setLocations(std::shared_ptr<const PhotoLocationArray> locations);
    /// The map view, which is also the screen's view.
    std::shared_ptr<MKMapView> myMap() const;
    void setMyMap(std::shared_ptr<MKMapView> myMap);
    /// The queue that runs the scan.
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }
    void setOperationQueue(std::shared_ptr<NSOperationQueue> operationQueue);

    // ---- The screen ----
    /// A map view of the application frame, with this screen as its delegate, as the whole view.
    void loadView() override;
    /// Styles the bars, shows the toolbar with a new progress bar and starts the scan.
    void viewDidLoad() override;
    /// Hides the navigation bar at once, however the screen appears.
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void viewDidUnload() override;

    // ---- The scan ----
    /// The scan, on the queue's thread; the object is not used.
    void getPhotoLocations(std::shared_ptr<NSObject> object);
    bool respondsToPictureLoadingProgress() const override { return true; }
    /// Logs the fraction done and hands it to the main thread's setProgress (the scan's thread).
    void pictureLoadingProgress(float fraction) override;
    /// Sets the progress bar to the fraction (the main thread).
    virtual void setProgress(float progress);

    // ---- The zoom ----
    /// Hides the toolbar and moves the map, animated, to the region of the records.
    virtual void zoomiraj(std::shared_ptr<const PhotoLocationArray> locations);
    /// The region from the records' lowest and highest latitudes and longitudes, in single
    /// precision; writes the extremes and the region on the console.
    MKCoordinateRegion calculateRegionForAnnotations(const PhotoLocationArray& annotations);

    // ---- The map's delegate ----
    /// A pin view, reused when the map has one, with a callout and a new detail-disclosure button.
    std::shared_ptr<MKAnnotationView> viewForAnnotation(
        MKMapView& mapView, const std::shared_ptr<MKAnnotation>& annotation) override;
    /// The callout's button: opens the photo browser on the pin's record.
    void calloutAccessoryControlTapped(MKMapView& mapView, const std::shared_ptr<MKAnnotationView>& view,
        const std::shared_ptr<UIControl>& control) override;

private:
    mutable std::mutex sharedFieldsLock_; // guards locations_ and myMap_
    std::shared_ptr<const PhotoLocationArray> locations_;
    std::shared_ptr<MKMapView> myMap_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    std::shared_ptr<UIProgressView> loadingProgress_;
};
