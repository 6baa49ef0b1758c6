/*
 * Holds the settings of an annotation's view, passes changes on to its map, and paints the red
 * pin. Setters store the new value first and then notify the map if map_ can still be locked;
 * without a map the value is just kept. A tap on an accessory control travels through the target
 * added here to accessoryTapped and from there to the map. The pin adds a fixed size and offset,
 * and a static drawing that needs no view.
 */
#include "MapKit/MKAnnotationView.h"

#include "MapKit/MKMapView.h"

#include <cairo.h>

#include <cmath>

// ---- MKAnnotationView ----

std::shared_ptr<MKAnnotationView> MKAnnotationView::initWithAnnotation(
    std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier)
{
    return std::make_shared<MKAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

MKAnnotationView::MKAnnotationView(std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier)
    : annotation_(std::move(annotation))
    , reuseIdentifier_(std::move(reuseIdentifier))
{
}

void MKAnnotationView::setAnnotation(std::shared_ptr<MKAnnotation> annotation)
{
    annotation_ = std::move(annotation);
    if (auto map = map_.lock())
        map->calloutChanged(*this);
}

void MKAnnotationView::setCenterOffset(CGPoint offset)
{
    centerOffset_ = offset;
    if (auto map = map_.lock())
        map->setNeedsLayout();
}

void MKAnnotationView::setCanShowCallout(bool canShowCallout)
{
    canShowCallout_ = canShowCallout;
    if (auto map = map_.lock())
        map->calloutChanged(*this);
}

void MKAnnotationView::setRightCalloutAccessoryView(std::shared_ptr<UIView> view)
{
    rightCalloutAccessoryView_ = std::move(view);
    // A plain view fails this cast and is kept without tap reporting. The target holds its owner
    // weakly because the view owns the control, and a strong reference back could keep both alive.
    if (auto control = std::dynamic_pointer_cast<UIControl>(rightCalloutAccessoryView_)) {
        // The control reports to whichever view has it as its accessory at the time of the tap.
        control->addTarget([owner = weakSelf<MKAnnotationView>()](UIControl& sender) {
            // A replaced control still carries its target; comparing it with the current accessory
            // makes its taps do nothing.
            if (auto view = owner.lock(); view && view->rightCalloutAccessoryView_.get() == &sender)
                view->accessoryTapped(sender);
        });
    }
    if (auto map = map_.lock())
        map->calloutChanged(*this);
}

void MKAnnotationView::accessoryTapped(UIControl& control)
{
    if (auto map = map_.lock())
        map->accessoryTapped(self<MKAnnotationView>(), control);
}

// ---- MKPinAnnotationView ----

std::shared_ptr<MKPinAnnotationView> MKPinAnnotationView::initWithAnnotation(
    std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier)
{
    return std::make_shared<MKPinAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

MKPinAnnotationView::MKPinAnnotationView(
    std::shared_ptr<MKAnnotation> annotation, std::optional<std::string> reuseIdentifier)
    : MKAnnotationView(std::move(annotation), std::move(reuseIdentifier))
{
    // The box is 14 by 26, so moving its centre up by 13 brings the bottom edge to the point. No
    // map is set during construction, so the offset is only stored.
    setFrame(CGRectMake(0, 0, pinWidth, pinHeight));
    // The needle's tip, the bottom middle, stands on the annotation's point.
    setCenterOffset(CGPointMake(0, -pinHeight / 2));
}

void MKPinAnnotationView::drawRect(CGContext& context, CGRect)
{
    drawPin(context.cairo());
}

void MKPinAnnotationView::drawPin(cairo_t* cr)
{
    // The head spans y from 1 to 12 and x from 1.5 to 12.5, which leaves room in the box for its
    // rim.
    const double middle = pinWidth / 2, headY = 6.5, radius = 5.5;
    cairo_save(cr);
    // The needle, from under the head to the tip.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.47);
    // The needle starts at y = 11, inside the head, so that the head painted afterwards covers the
    // joint.
    cairo_move_to(cr, middle, headY + radius - 1);
    cairo_line_to(cr, middle, pinHeight);
    cairo_stroke(cr);
    // The head: red, darker at its rim, with a spot of light at its upper left.
    cairo_pattern_t* shade = cairo_pattern_create_radial(middle - 1.8, headY - 1.8, 0.5, middle, headY, radius);
    cairo_pattern_add_color_stop_rgb(shade, 0, 1.0, 0.55, 0.50);
    cairo_pattern_add_color_stop_rgb(shade, 0.45, 0.88, 0.12, 0.10);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.62, 0.04, 0.04);
    cairo_arc(cr, middle, headY, radius, 0, 2 * M_PI);
    cairo_set_source(cr, shade);
    // Keeps the circle as the current path for the rim's stroke below; a plain cairo_fill would
    // clear it and leave no rim.
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern set as its source, so only this
    // function's reference is given up.
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cr, 0.6);
    cairo_set_source_rgba(cr, 0.35, 0.0, 0.0, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
}
