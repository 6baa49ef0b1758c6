#pragma once
// The views that stand for annotations on a map: a plain annotation view, and the red pin.
//
// The map asks its delegate for a view when an annotation comes into sight, places the view so
// that its centre, moved by centerOffset, stands on the annotation's coordinate, and puts the view
// into its reuse queue (under the view's reuse identifier) when the annotation goes out of sight.
// A view holds its annotation; the map holds the views it shows or keeps for reuse, and a view
// refers back to its map weakly.
//
// The map draws and hit-tests its annotation views itself, in one pass: they are not among its
// subviews (a view's frame is in the map's coordinates), so that ten thousand pins do not cost ten
// thousand trips through the view tree. A pin view is painted from one pre-drawn image. Main
// thread only.

#include "MapKit/MKAnnotation.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class MKMapView;

class MKAnnotationView : public UIView {
public:
    static std::shared_ptr<MKAnnotationView> initWithAnnotation(
        std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier);

    MKAnnotationView(std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<MKAnnotation>& annotation() const { return annotation_; }
    /// Points the view at another annotation (a reused view).
    void setAnnotation(std::shared_ptr<MKAnnotation> annotation);
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    /// Called as the view enters the reuse queue; the base does nothing.
    virtual void prepareForReuse() { }

    /// How far the view's centre stands from the annotation's point, in points.
    CGPoint centerOffset() const { return centerOffset_; }
    void setCenterOffset(CGPoint offset);

    /// Whether a tap on the view shows a callout with the annotation's title and subtitle (only
    /// when the annotation has a title). False unless set.
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool canShowCallout);

    /// The view on the callout's right. A control given here reports its taps to the map's
    /// delegate (calloutAccessoryControlTapped) for as long as it is this view's accessory.
    const std::shared_ptr<UIView>& rightCalloutAccessoryView() const { return rightCalloutAccessoryView_; }
    void setRightCalloutAccessoryView(std::shared_ptr<UIView> view);

    /// Whether the map has this view selected (its callout shows when it can show one).
    bool isSelected() const { return selected_; }

    /// The map that shows or keeps this view, if any.
    std::shared_ptr<MKMapView> mapView() const { return map_.lock(); }

private:
    friend class MKMapView;
    void accessoryTapped(UIControl& control);

    std::shared_ptr<MKAnnotation> annotation_;
    std::optional<std::string> reuseIdentifier_;
    CGPoint centerOffset_;
    bool canShowCallout_ = false;
    std::shared_ptr<UIView> rightCalloutAccessoryView_;
    bool selected_ = false;
    std::weak_ptr<MKMapView> map_;
};

/// The red pin: a head on a short needle whose tip stands on the annotation's point.
class MKPinAnnotationView : public MKAnnotationView {
public:
    static std::shared_ptr<MKPinAnnotationView> initWithAnnotation(
        std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier);

    MKPinAnnotationView(std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier);

    /// The pin's size in points; its needle's tip is the middle of the bottom edge.
    static constexpr CGFloat pinWidth = 14;
    static constexpr CGFloat pinHeight = 26;

    /// Draws the pin (the map paints its pre-drawn image of this instead).
    void drawRect(CGContext& context, CGRect rect) override;

    /// The pin's drawing into a box of the pin's size with its top left at the origin, in
    /// whatever units the context is in (points, scaled to device pixels).
    static void drawPin(cairo_t* cairo);
};
