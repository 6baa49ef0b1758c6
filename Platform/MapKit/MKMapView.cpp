/*
 * Turns a region or a gesture into a camera, the map point at the view's centre plus the world's
 * width in points, and derives from it both layout and drawing. Annotations live in placed_ in the
 * order added and again in byLatitude_, sorted by map y, so a binary search finds those near the
 * view; orderOf_ leads from the first to the second. A camera change asks for layout, which hands
 * views out or back, places them and moves the callout. Drawing then reads the same camera and the
 * placements that layout left behind.
 */
#include "MapKit/MKMapView.h"

#include "Foundation/NSRunLoop.h"
#include "MapKit/MKBaseMap.h"
#include "MapKit/MKCalloutView.h"
#include "MapKit/MKPinImage.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>

// ---- MKMapViewDelegate ----

std::shared_ptr<MKAnnotationView> MKMapViewDelegate::viewForAnnotation(MKMapView&, const std::shared_ptr<MKAnnotation>&)
{
    // None makes updateAnnotationViews fall back to the map's own pin.
    return nullptr;
}

void MKMapViewDelegate::calloutAccessoryControlTapped(
    MKMapView&, const std::shared_ptr<MKAnnotationView>&, const std::shared_ptr<UIControl>&)
{
}

namespace {

// The reuse identifier of the pins the map makes itself, for a delegate that makes none.
const std::string ownPinIdentifier = "MKMapView.pin";

// How far around the view an annotation counts as in sight: a pin standing below the bottom edge
// still shows its head.
constexpr CGFloat sightMargin = 40;

// A touch that moves farther than this is a drag, not a tap.
constexpr CGFloat dragThreshold = 4;

// The whole world, as a new map shows it.
constexpr MKCoordinateRegion worldRegion { { 0, 0 }, { 170, 360 } };

// Guards setRegion. The centre's longitude may be any finite number because it wraps later, and
// the ends of the latitude span may pass the poles, as with centre 80 and span 40, because
// MKMapYForLatitude clamps them.
bool isValid(const MKCoordinateRegion& region)
{
    const double values[]
        = { region.center.latitude, region.center.longitude, region.span.latitudeDelta, region.span.longitudeDelta };
    // NaN has to be caught here: it would pass through the projection into the camera.
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return std::fabs(region.center.latitude) <= 90 && region.span.latitudeDelta >= 0 && region.span.longitudeDelta >= 0;
}

// Brings a map x back into the unit square: 1.25 becomes 0.25 and -0.25 becomes 0.75.
double wrapped(double x)
{
    return x - std::floor(x);
}

// The signed distance from a to b around the world, in -0.5..0.5.
double aroundWorld(double a, double b)
{
    // From 0.9 to 0.1 the plain difference is -0.8; its nearest whole number is -1, and taking
    // that away leaves 0.2, the short way east across the 180° line.
    const double d = b - a;
    return d - std::nearbyint(d);
}

} // namespace

// ---- Life ----

std::shared_ptr<MKMapView> MKMapView::initWithFrame(CGRect frame)
{
    // The frame comes first, since the camera is worked out from the bounds. Noting the size keeps
    // the first layout from fitting the region again, and region_ ends as what the picture really
    // shows, not as worldRegion.
    auto map = std::make_shared<MKMapView>();
    map->setFrame(frame);
    map->laidOutSize_ = map->bounds().size;
    map->camera_ = map->cameraForRegion(worldRegion);
    map->region_ = map->regionForCamera(map->camera_);
    return map;
}

// A map made this way has no scale yet: pointsPerWorld stays 0 until a region is shown or
// layoutSubviews notices it and fits region_.
MKMapView::MKMapView()
    : region_(worldRegion)
{
    setClipsToBounds(true);
}

// The cached base map is a plain cairo reference that the map owns, so it has to be given back by
// hand.
MKMapView::~MKMapView()
{
    if (baseMapImage_)
        cairo_surface_destroy(baseMapImage_);
}

void MKMapView::setDelegate(std::weak_ptr<MKMapViewDelegate> delegate)
{
    delegate_ = std::move(delegate);
}

// ---- Annotations ----

void MKMapView::addAnnotation(std::shared_ptr<MKAnnotation> annotation)
{
    // These three steps belong together and in this order. The last one rebuilds orderOf_ for all
    // annotations however few are new, so many additions are much cheaper in one addAnnotations
    // call.
    reserveAnnotations(1);
    appendAnnotation(std::move(annotation));
    finishAddingAnnotations();
}

void MKMapView::addAnnotations(const std::vector<std::shared_ptr<MKAnnotation>>& annotations)
{
    reserveAnnotations(annotations.size());
    for (const auto& annotation : annotations)
        appendAnnotation(annotation);
    finishAddingAnnotations();
}

void MKMapView::reserveAnnotations(size_t count)
{
    // Room for a bulk addition at once, and still doubling for additions one at a time.
    const size_t needed = annotations_.size() + count;
    if (needed > annotations_.capacity()) {
        // With 100 held and room for 100, one more asks for 200 places, not 101; reserving the
        // exact need would move the whole array at each single addition.
        annotations_.reserve(std::max(needed, 2 * annotations_.capacity()));
        placed_.reserve(annotations_.capacity());
    }
}

// Adds one entry to annotations_ and one to placed_, so that an index means the same annotation in
// both. The new entry is not in the drawing order until finishAddingAnnotations runs. Null is
// skipped and takes no index.
void MKMapView::appendAnnotation(std::shared_ptr<MKAnnotation> annotation)
{
    if (!annotation)
        return;
    Placed placed;
    const CLLocationCoordinate2D coordinate = annotation->coordinate();
    // A bad coordinate still gets its entry, with onMap false, which keeps it out of byLatitude_.
    // Longitude needs no range check because the projection wraps it.
    placed.onMap = std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude)
        && std::fabs(coordinate.latitude) <= 90;
    if (placed.onMap)
        placed.point = MKMapPointForCoordinate(coordinate);
    // emplace leaves an existing key alone: an annotation added twice gets two entries, and
    // lookups by annotation find the first.
    indexOf_.emplace(annotation.get(), static_cast<uint32_t>(placed_.size()));
    placed.annotation = annotation;
    annotations_.push_back(std::move(annotation));
    placed_.push_back(std::move(placed));
}

void MKMapView::finishAddingAnnotations()
{
    // byLatitude_ is the drawing order: north to south, so that a pin further south stands in
    // front; then the order added. New points are sorted and merged in.
    auto northFirst = [](const Placement& a, const Placement& b) {
        // The index breaks ties, so pins at the same latitude keep a fixed order from one merge to
        // the next.
        return a.point.y < b.point.y || (a.point.y == b.point.y && a.index < b.index);
    };
    const size_t before = byLatitude_.size();
    // Starts where the last call stopped, so entries already in the order are not added again.
    for (size_t i = firstUnsorted_; i < placed_.size(); ++i) {
        if (!placed_[i].onMap)
            continue;
        Placement placement;
        placement.point = placed_[i].point;
        placement.index = static_cast<uint32_t>(i);
        byLatitude_.push_back(placement);
    }
    firstUnsorted_ = placed_.size();
    const auto middle = byLatitude_.begin() + static_cast<std::ptrdiff_t>(before);
    std::sort(middle, byLatitude_.end(), northFirst);
    // Both halves are sorted by now, so the merge avoids sorting the old entries again. Each
    // Placement carries its look and offsets along when it moves.
    std::inplace_merge(byLatitude_.begin(), middle, byLatitude_.end(), northFirst);
    // A merge can shift any entry, so the way back from placed_ is rebuilt in full. UINT32_MAX
    // marks annotations that have no place on the map, and must not be used as an index.
    orderOf_.assign(placed_.size(), UINT32_MAX);
    for (size_t k = 0; k < byLatitude_.size(); ++k)
        orderOf_[byLatitude_[k].index] = static_cast<uint32_t>(k);
    // The views in sight may now stand anywhere in the order.
    laidOutBand_ = { 0, byLatitude_.size() };
    setNeedsLayout();
}

// Hands out the view queued last. It went through prepareForReuse on its way in, and the caller
// has to give it its new annotation.
std::shared_ptr<MKAnnotationView> MKMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier)
{
    const auto queue = reuseQueue_.find(identifier);
    if (queue == reuseQueue_.end() || queue->second.empty())
        return nullptr;
    auto view = std::move(queue->second.back());
    queue->second.pop_back();
    return view;
}

std::shared_ptr<MKAnnotationView> MKMapView::viewForAnnotation(const std::shared_ptr<MKAnnotation>& annotation) const
{
    const auto found = indexOf_.find(annotation.get());
    // The result is also null for a known annotation that has no view at the moment.
    return found == indexOf_.end() ? nullptr : placed_[found->second].view;
}

// ---- Camera ----

double MKMapView::widestPointsPerWorld() const
{
    // The world at least as tall as the view, and wide enough that a pin shows once.
    const CGSize size = bounds().size;
    return std::max<double>(size.height, size.width + 2 * MKPinAnnotationView::pinWidth);
}

double MKMapView::pointsPerWorldForSpan(double longitudeSpan) const
{
    return bounds().size.width / (longitudeSpan / 360.0);
}

// Makes any camera showable. The scale is settled first, because the room left for the centre's y
// depends on it.
MKMapView::Camera MKMapView::clamped(Camera camera, double closest) const
{
    const double widest = widestPointsPerWorld();
    // Written as a negation so that NaN is replaced as well as zero and negative values.
    if (!(camera.pointsPerWorld > 0))
        camera.pointsPerWorld = widest;
    // The upper limit is raised to widest when closest lies below it, since std::clamp needs its
    // limits in order. An infinite scale comes out as the upper limit.
    camera.pointsPerWorld = std::clamp(camera.pointsPerWorld, widest, std::max(widest, closest));
    camera.center.x = wrapped(camera.center.x);
    // The world ends at the top and bottom of the Mercator square.
    const double half = bounds().size.height / 2 / camera.pointsPerWorld;
    // Half the view must fit above and below the centre: 480 points high at 960 points per world
    // gives half = 0.25, so y stays in 0.25 to 0.75. At widest the view is no taller than the
    // world, so half is at most 0.5.
    camera.center.y = std::clamp(camera.center.y, half, std::max(half, 1 - half));
    return camera;
}

// Finds the largest scale at which the whole region fits the view in both directions, then lets
// clamped limit it to the closeZoomSpan scale.
MKMapView::Camera MKMapView::cameraForRegion(const MKCoordinateRegion& region) const
{
    const CGSize size = bounds().size;
    Camera camera;
    camera.center = MKMapPointForCoordinate(region.center);
    // Centred on the region's centre, wide enough for both of its ends.
    const double north = MKMapYForLatitude(region.center.latitude + region.span.latitudeDelta / 2);
    const double south = MKMapYForLatitude(region.center.latitude - region.span.latitudeDelta / 2);
    // Mercator stretches towards the poles, so the halves differ: for 60° north with a span of 40°
    // the north half is about 0.178 high and the south half 0.088. The larger one counts, since
    // the centre stays in the middle.
    const double halfHeight = std::max(camera.center.y - north, south - camera.center.y);
    const double width = std::min(1.0, region.span.longitudeDelta / 360.0);
    // A span of 0 in both directions leaves this infinite, and clamped then turns it into the
    // closest allowed scale.
    double pointsPerWorld = INFINITY;
    if (width > 0)
        pointsPerWorld = size.width / width;
    if (halfHeight > 0)
        pointsPerWorld = std::min(pointsPerWorld, size.height / (2 * halfHeight));
    camera.pointsPerWorld = pointsPerWorld;
    return clamped(camera, pointsPerWorldForSpan(closeZoomSpan));
}

// Reads off the degrees in sight. Away from the equator the centre does not lie midway between
// north and south in degrees, so fitting this region again with cameraForRegion need not give the
// same camera.
MKCoordinateRegion MKMapView::regionForCamera(const Camera& camera) const
{
    const CGSize size = bounds().size;
    const double halfWidth = size.width / 2 / camera.pointsPerWorld;
    const double halfHeight = size.height / 2 / camera.pointsPerWorld;
    const CLLocationCoordinate2D center = MKCoordinateForMapPoint(camera.center);
    // Latitude depends on y alone, so any x would do here.
    const double north = MKCoordinateForMapPoint({ 0, camera.center.y - halfHeight }).latitude;
    const double south = MKCoordinateForMapPoint({ 0, camera.center.y + halfHeight }).latitude;
    return MKCoordinateRegionMake(center, MKCoordinateSpanMake(north - south, 2 * halfWidth * 360.0));
}

void MKMapView::setRegion(MKCoordinateRegion region, bool animated)
{
    // An ignored region leaves the present one and any running animation as they were.
    if (!isValid(region))
        return;
    region_ = region;
    cameraFitsRegion_ = true;
    const Camera target = cameraForRegion(region);
    if (animated) {
        // Starts from the camera on show, so a new region set in mid-animation carries on from
        // there without a jump. The map must be held by a shared_ptr for the frame request below.
        animation_ = Animation { camera_, target, NSRunLoop::mainRunLoop().now() };
        UIDisplay::requestAnimationFrames(std::static_pointer_cast<UIView>(shared_from_this()));
    } else {
        // An animation left running would overwrite the new camera at its next step.
        animation_.reset();
        showCamera(target);
    }
}

// Shows the camera for the given time and returns whether more frames are wanted.
bool MKMapView::stepAnimation(double now)
{
    if (!animation_)
        return false;
    const double t = std::clamp((now - animation_->start) / regionAnimationSeconds, 0.0, 1.0);
    if (t >= 1) {
        // Copied before reset destroys it. With animation_ empty, the layout that follows counts
        // as resting and places all views in sight.
        const Camera end = animation_->to;
        animation_.reset();
        showCamera(end);
        return false;
    }
    // Slow at both ends: a quarter of the time gives 0.156 of the way, half the time gives half.
    const double eased = t * t * (3 - 2 * t);
    const Camera& from = animation_->from;
    const Camera& to = animation_->to;
    Camera camera;
    // Goes the short way round, so a move from 0.9 to 0.1 passes the 180° line and does not cross
    // the whole map; wrapped brings the sum back into the square.
    camera.center.x = wrapped(from.center.x + aroundWorld(from.center.x, to.center.x) * eased);
    camera.center.y = from.center.y + (to.center.y - from.center.y) * eased;
    // Scales are blended by ratio, so the zoom feels even: halfway from 1000 to 4000 is 2000, not
    // 2500.
    camera.pointsPerWorld = std::exp(
        std::log(from.pointsPerWorld) + (std::log(to.pointsPerWorld) - std::log(from.pointsPerWorld)) * eased);
    showCamera(camera);
    return true;
}

// Leaves region_ alone: during an animation the region already holds the destination.
void MKMapView::showCamera(const Camera& camera)
{
    camera_ = camera;
    setNeedsLayout();
}

// Call this after showCamera, because the region is read from camera_. Clearing cameraFitsRegion_
// makes a later change of size keep the user's centre and scale.
void MKMapView::cameraMovedByUser()
{
    animation_.reset();
    cameraFitsRegion_ = false;
    region_ = regionForCamera(camera_);
}

CGPoint MKMapView::pointForMapPoint(MKMapPoint point) const
{
    const CGRect box = bounds();
    // Takes the copy of the point nearest the centre: with the centre at 0.95, a point at 0.05 and
    // 1000 points per world, it lands 100 points right of the middle. The sum stays in double
    // until the centre is subtracted, since map points differ by tiny amounts at close zoom.
    const double x = aroundWorld(camera_.center.x, point.x) * camera_.pointsPerWorld + box.size.width / 2;
    const double y = (point.y - camera_.center.y) * camera_.pointsPerWorld + box.size.height / 2;
    return CGPointMake(static_cast<CGFloat>(x + box.origin.x), static_cast<CGFloat>(y + box.origin.y));
}

// The inverse of pointForMapPoint, except that x is not wrapped and may leave 0 to 1 near the 180°
// line; the callers pass the result on to code that wraps it.
MKMapPoint MKMapView::mapPointForPoint(CGPoint point) const
{
    const CGRect box = bounds();
    return { camera_.center.x + (point.x - box.origin.x - box.size.width / 2) / camera_.pointsPerWorld,
        camera_.center.y + (point.y - box.origin.y - box.size.height / 2) / camera_.pointsPerWorld };
}

CGPoint MKMapView::convertCoordinate(CLLocationCoordinate2D coordinate, const UIView* view) const
{
    return convertPointToView(pointForMapPoint(MKMapPointForCoordinate(coordinate)), view);
}

CLLocationCoordinate2D MKMapView::convertPoint(CGPoint point, const UIView* view) const
{
    return MKCoordinateForMapPoint(mapPointForPoint(convertPointFromView(point, view)));
}

void MKMapView::zoomBy(double factor, CGPoint about, bool animated)
{
    const double widest = widestPointsPerWorld();
    // At least widest, as std::clamp below requires.
    const double closest = std::max(widest, pointsPerWorldForSpan(closestZoomSpan));
    // Taken at the old scale. For a point 100 points right of the middle, going from 1000 to 2000
    // points per world, the anchor is 0.1 from the centre and the new centre moves 0.05 towards
    // it, which again leaves 100 points between them.
    const MKMapPoint anchor = mapPointForPoint(about);
    const CGRect box = bounds();
    Camera camera;
    camera.pointsPerWorld = std::clamp(camera_.pointsPerWorld * factor, widest, closest);
    // The point under the fingers stays under them.
    camera.center.x = anchor.x - (about.x - box.origin.x - box.size.width / 2) / camera.pointsPerWorld;
    camera.center.y = anchor.y - (about.y - box.origin.y - box.size.height / 2) / camera.pointsPerWorld;
    // Near the top or bottom of the world this may shift the centre, and then the anchor does
    // slide away from the fingers.
    camera = clamped(camera, closest);
    if (!animated) {
        showCamera(camera);
        cameraMovedByUser();
        return;
    }
    // cameraMovedByUser would not do here: it reads camera_, which still holds the start, and it
    // ends the animation. The region takes the destination at once, as in setRegion.
    cameraFitsRegion_ = false;
    region_ = regionForCamera(camera);
    animation_ = Animation { camera_, camera, NSRunLoop::mainRunLoop().now() };
    UIDisplay::requestAnimationFrames(std::static_pointer_cast<UIView>(shared_from_this()));
}

// ---- Annotation views ----

std::pair<size_t, size_t> MKMapView::latitudeBand() const
{
    // Half the view's height plus the margin, turned from points into map units. The result is a
    // half-open range that is checked by y alone; inSight also tests x.
    const double reach = (bounds().size.height / 2 + sightMargin) / camera_.pointsPerWorld;
    const double top = camera_.center.y - reach, bottom = camera_.center.y + reach;
    const auto first = std::lower_bound(
        byLatitude_.begin(), byLatitude_.end(), top, [](const Placement& p, double y) { return p.point.y < y; });
    const auto last = std::upper_bound(
        first, byLatitude_.end(), bottom, [](double y, const Placement& p) { return y < p.point.y; });
    return { static_cast<size_t>(first - byLatitude_.begin()), static_cast<size_t>(last - byLatitude_.begin()) };
}

// Tests the annotation's own point, without the view's centre offset.
bool MKMapView::inSight(MKMapPoint mapPoint) const
{
    const CGRect box = CGRectInset(bounds(), -sightMargin, -sightMargin);
    const CGPoint point = pointForMapPoint(mapPoint);
    return point.x >= CGRectGetMinX(box) && point.x <= CGRectGetMaxX(box) && point.y >= CGRectGetMinY(box)
        && point.y <= CGRectGetMaxY(box);
}

CGPoint MKMapView::viewCenterFor(const Placement& placement) const
{
    const CGPoint point = pointForMapPoint(placement.point);
    return CGPointMake(point.x + placement.offsetX, point.y + placement.offsetY);
}

void MKMapView::layoutSubviews()
{
    const CGSize size = bounds().size;
    // Fits the camera anew after a change of size, or when there was no scale yet.
    if (!(size == laidOutSize_) || !(camera_.pointsPerWorld > 0)) {
        laidOutSize_ = size;
        const double closest = pointsPerWorldForSpan(closestZoomSpan);
        // A region that was set is fitted to the new size; while it is being animated only the
        // destination changes, so the picture does not jump. After a gesture the centre and scale
        // stay, as far as the limits allow.
        if (cameraFitsRegion_) {
            const Camera target = cameraForRegion(region_);
            if (animation_)
                animation_->to = target;
            else
                camera_ = target;
        } else {
            camera_ = clamped(camera_, closest);
        }
    }
    // The callout comes second: updating the views may drop the selected one, and it refreshes the
    // offsets that the callout's place is worked out from.
    updateAnnotationViews();
    updateCallout();
}

void MKMapView::updateAnnotationViews()
{
    // While the picture moves (a drag, an animation) only the views that draw themselves follow
    // it; when it comes to rest every view in sight takes its place, its centre offset and its
    // hidden flag. Pins are painted from the placements and need no view to move.
    const bool resting = !animation_ && !dragging_;
    const auto band = latitudeBand();
    // Covers the old band as well as the new, because views that fell out of the band must be
    // handed back: 10 to 20 before and 15 to 30 now means 10 to 30 is visited.
    const size_t from = std::min(band.first, laidOutBand_.first);
    const size_t to = std::min(std::max(band.second, laidOutBand_.second), byLatitude_.size());
    std::vector<uint32_t> wanted;
    for (size_t i = from; i < to; ++i) {
        Placement& placement = byLatitude_[i];
        const bool sight = i >= band.first && i < band.second && inSight(placement.point);
        if (placement.look == Look::None) {
            if (sight)
                wanted.push_back(placement.index);
            continue;
        }
        if (!sight)
            enqueueView(placement.index); // into the reuse queue
        else if (resting || placement.look == Look::Other || selected_ == placement.index)
            refreshView(placement);
    }
    // Stored before the delegate is called: if it adds annotations, finishAddingAnnotations widens
    // the band to the whole order, and that must survive for the next layout.
    laidOutBand_ = band;

    // Annotations that came into sight get a view from the delegate. The delegate may add
    // annotations or dequeue views meanwhile: work from indices.
    const auto delegate = delegate_.lock();
    for (const uint32_t index : wanted) {
        // Calls to the delegate may have led to a view for this index in the meantime.
        if (placed_[index].view)
            continue;
        // A copy, not a reference, because placed_ may move in memory when the delegate adds
        // annotations.
        const std::shared_ptr<MKAnnotation> annotation = placed_[index].annotation;
        std::shared_ptr<MKAnnotationView> view = delegate ? delegate->viewForAnnotation(*this, annotation) : nullptr;
        if (!view) {
            // The map's own pins go through the same queue as the delegate's views, under their
            // own identifier.
            view = dequeueReusableAnnotationViewWithIdentifier(ownPinIdentifier);
            if (view)
                view->setAnnotation(annotation);
            else
                view = MKPinAnnotationView::initWithAnnotation(annotation, ownPinIdentifier);
            view->setCanShowCallout(true);
        }
        installView(index, std::move(view));
    }
}

// Copies what a frame needs from the view into the placement, so that painting pins and finding
// taps need not touch the view. The entry must have a view.
void MKMapView::refreshView(Placement& placement)
{
    const Placed& placed = placed_[placement.index];
    const CGPoint offset = placed.view->centerOffset();
    placement.offsetX = offset.x;
    placement.offsetY = offset.y;
    // Hidden wins over the kind of view: such an entry keeps its view but is neither drawn nor
    // found by a tap.
    placement.look = placed.view->isHidden() ? Look::Hidden : placed.pinView ? Look::Pin : Look::Other;
    // Comes after the offsets are stored, as viewCenterFor reads them.
    placed.view->setCenter(viewCenterFor(placement));
}

// The annotation must be on the map, since its place is looked up in orderOf_. That lookup happens
// now because the delegate may have changed the order.
void MKMapView::installView(uint32_t index, std::shared_ptr<MKAnnotationView> view)
{
    Placed& placed = placed_[index];
    view->map_ = std::static_pointer_cast<MKMapView>(shared_from_this());
    // Kept as a flag, so that later refreshes need no cast.
    placed.pinView = dynamic_cast<MKPinAnnotationView*>(view.get()) != nullptr;
    placed.view = std::move(view);
    refreshView(byLatitude_[orderOf_[index]]);
    setNeedsDisplay();
}

// Takes the view away from an annotation that left the sight. The entry must have a view.
void MKMapView::enqueueView(uint32_t index)
{
    // Deselecting comes first, while the view is still there to lose its selected flag, and it
    // hides the callout too.
    if (selected_ == index)
        selectIndex(std::nullopt);
    std::shared_ptr<MKAnnotationView> view = std::move(placed_[index].view);
    placed_[index].view.reset();
    byLatitude_[orderOf_[index]].look = Look::None;
    view->selected_ = false;
    view->prepareForReuse();
    // A view without an identifier could not be asked for again, so the map lets go of it and cuts
    // its link to the map.
    if (view->reuseIdentifier())
        reuseQueue_[*view->reuseIdentifier()].push_back(std::move(view));
    else
        view->map_.reset();
}

std::optional<uint32_t> MKMapView::annotationAt(CGPoint point) const
{
    // Topmost first: the drawing order backwards. A pin's frame comes from its placement, which
    // follows the picture even while the view itself waits for the picture to come to rest.
    const auto [first, last] = latitudeBand();
    // The test happens before the step down, so the loop visits last - 1 to first and an empty
    // band ends at once without running below zero.
    for (size_t i = last; i-- > first;) {
        const Placement& placement = byLatitude_[i];
        CGRect frame;
        if (placement.look == Look::Pin) {
            const CGPoint center = viewCenterFor(placement);
            frame = CGRectMake(center.x - MKPinAnnotationView::pinWidth / 2,
                center.y - MKPinAnnotationView::pinHeight / 2, MKPinAnnotationView::pinWidth,
                MKPinAnnotationView::pinHeight);
        } else if (placement.look == Look::Other) {
            frame = placed_[placement.index].view->frame();
        } else {
            continue;
        }
        // Four extra points on each side make small pins easier to hit.
        if (CGRectContainsPoint(CGRectInset(frame, -4, -4), point))
            return placement.index;
    }
    return std::nullopt;
}

// ---- Selection and callout ----

void MKMapView::selectAnnotation(const std::shared_ptr<MKAnnotation>& annotation, bool)
{
    // Lets annotations that were just added or just came into sight get their views first; without
    // a view the request has no effect.
    layoutIfNeeded();
    const auto found = indexOf_.find(annotation.get());
    if (found != indexOf_.end() && placed_[found->second].view)
        selectIndex(found->second);
}

void MKMapView::deselectAnnotation(const std::shared_ptr<MKAnnotation>& annotation, bool)
{
    if (selected_ && placed_[*selected_].annotation == annotation)
        selectIndex(std::nullopt);
}

std::vector<std::shared_ptr<MKAnnotation>> MKMapView::selectedAnnotations() const
{
    if (!selected_)
        return {};
    return { placed_[*selected_].annotation };
}

void MKMapView::selectIndex(std::optional<uint32_t> index)
{
    // Selecting the same annotation again does no work and does not redraw.
    if (index == selected_)
        return;
    // The view is checked each time because an annotation may have none at the moment.
    if (selected_ && placed_[*selected_].view)
        placed_[*selected_].view->selected_ = false;
    selected_ = index;
    if (selected_ && placed_[*selected_].view)
        placed_[*selected_].view->selected_ = true;
    updateCallout();
    setNeedsDisplay();
}

// Brings the callout in line with the selection, and can be called at any time. It shows only for
// a view that allows it and whose annotation has a title.
void MKMapView::updateCallout()
{
    const MKAnnotationView* view = selected_ ? placed_[*selected_].view.get() : nullptr;
    const bool shows = view && view->canShowCallout() && view->annotation() && view->annotation()->title();
    if (!shows) {
        if (callout_) {
            callout_->setHidden(true);
            // Emptied as well as hidden, so that the old accessory view is not left in it.
            callout_->setContent(std::nullopt, std::nullopt, nullptr);
        }
        return;
    }
    // Made at the first need; a map on which nothing is selected has no callout.
    if (!callout_) {
        callout_ = std::make_shared<MKCalloutView>();
        addSubview(callout_);
    }
    callout_->setContent(
        view->annotation()->title(), view->annotation()->subtitle(), view->rightCalloutAccessoryView());
    // Worked out from the placement, which follows the camera. The callout points at the middle of
    // the view's top edge: centre y 100 and height 40 give 80.
    const CGPoint center = viewCenterFor(byLatitude_[orderOf_[*selected_]]);
    callout_->placeAt(CGPointMake(center.x, center.y - view->frame().size.height / 2), bounds());
    callout_->setHidden(false);
}

// Changes to views that are not selected need no work, as updateCallout reads the view afresh when
// it is selected.
void MKMapView::calloutChanged(const MKAnnotationView& view)
{
    if (selected_ && placed_[*selected_].view.get() == &view)
        updateCallout();
}

void MKMapView::accessoryTapped(const std::shared_ptr<MKAnnotationView>& view, UIControl& control)
{
    // Locking keeps the delegate alive during the call; if it is gone, the tap does nothing.
    if (auto delegate = delegate_.lock())
        delegate->calloutAccessoryControlTapped(
            *this, view, std::static_pointer_cast<UIControl>(control.shared_from_this()));
}

// ---- Touches ----

void MKMapView::touchesBegan(const UITouch& touch)
{
    // A running animation goes on under a resting finger; it ends when the drag begins.
    touchDown_ = true;
    dragging_ = false;
    touchStart_ = touch.locationInView(this);
}

void MKMapView::touchesMoved(const UITouch& touch)
{
    if (!touchDown_)
        return;
    const CGPoint point = touch.locationInView(this);
    if (!dragging_) {
        if (std::hypot(point.x - touchStart_.x, point.y - touchStart_.y) <= dragThreshold)
            return;
        dragging_ = true;
        // The first step starts where the finger went down, so the distance used up by the
        // threshold is not lost and the map stays under the finger.
        lastDragPoint_ = touchStart_;
    }
    Camera camera = camera_;
    // The centre moves against the finger: 50 points to the right at 1000 points per world takes
    // 0.05 off x, and clamped wraps the result.
    camera.center.x -= (point.x - lastDragPoint_.x) / camera.pointsPerWorld;
    camera.center.y -= (point.y - lastDragPoint_.y) / camera.pointsPerWorld;
    lastDragPoint_ = point;
    // Counting the present scale among the limits keeps a drag from zooming out when the picture
    // is closer than closestZoomSpan allows.
    showCamera(clamped(camera, std::max(camera.pointsPerWorld, pointsPerWorldForSpan(closestZoomSpan))));
    cameraMovedByUser();
}

void MKMapView::touchesEnded(const UITouch& touch)
{
    // Read before the flags are cleared below.
    const bool tapped = touchDown_ && !dragging_;
    if (dragging_)
        setNeedsLayout(); // the picture comes to rest: the views take their places
    touchDown_ = false;
    dragging_ = false;
    if (!tapped)
        return;
    const CGPoint point = touch.locationInView(this);
    if (touch.tapCount >= 2) {
        zoomBy(2, point, true);
        return;
    }
    // Brings placements up to date with the camera before looking for what was hit. A tap on empty
    // ground finds nothing, and that clears the selection.
    layoutIfNeeded();
    selectIndex(annotationAt(point));
}

// The picture stays where the drag left it, and nothing is selected.
void MKMapView::touchesCancelled(const UITouch&)
{
    if (dragging_)
        setNeedsLayout();
    touchDown_ = false;
    dragging_ = false;
}

// The scale multiplies the present one, so it has to be the change since the last call, not since
// the pinch began. Zero, negative and NaN scales are refused.
bool MKMapView::pinch(CGFloat scale, CGPoint locationInWindow)
{
    if (!(scale > 0))
        return false;
    zoomBy(scale, convertPointFromView(locationInWindow, nullptr), false);
    return true;
}

// ---- Drawing ----

void MKMapView::drawRect(CGContext& context, CGRect)
{
    drawBaseMap(context);
    drawAnnotations(context);
}

void MKMapView::drawBaseMap(CGContext& context)
{
    const CGRect box = bounds();
    if (box.size.width <= 0 || box.size.height <= 0)
        return;
    // Rounding to thousandths keeps tiny differences in the device scale, such as 1.2500001
    // against 1.25, from forcing a new image.
    const double scale = std::max<double>(1, std::round(context.deviceScale() * 1000) / 1000);
    const auto data = MKBaseMap::dataForZoom(camera_.pointsPerWorld);
    // Holds everything the image depends on. The bounds' origin is left out because it is applied
    // when the image is painted, and so is the alpha.
    const BaseMapKey key { camera_, box.size, scale, data.get() };
    const bool same = baseMapKey_ && baseMapKey_->camera.center == key.camera.center
        && baseMapKey_->camera.pointsPerWorld == key.camera.pointsPerWorld && baseMapKey_->size == key.size
        && baseMapKey_->scale == key.scale && baseMapKey_->data == key.data;
    // Rounded up so that a partly covered pixel at the edge is included: 100.5 points at 1.5 need
    // 151 pixels.
    const int width = static_cast<int>(std::ceil(box.size.width * scale));
    const int height = static_cast<int>(std::ceil(box.size.height * scale));
    if (!same) {
        // A drag changes the camera but not the size, so the same surface is drawn over again.
        if (!baseMapImage_ || cairo_image_surface_get_width(baseMapImage_) != width
            || cairo_image_surface_get_height(baseMapImage_) != height) {
            if (baseMapImage_)
                cairo_surface_destroy(baseMapImage_);
            baseMapImage_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        }
        cairo_t* cr = cairo_create(baseMapImage_);
        cairo_scale(cr, scale, scale);
        MKBaseMap::draw(cr, data.get(), camera_.center, camera_.pointsPerWorld, box.size.width, box.size.height, scale);
        cairo_destroy(cr);
        baseMapKey_ = key;
    }
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
    cairo_clip(cr);
    cairo_translate(cr, box.origin.x, box.origin.y);
    // The image is in device pixels while the context counts in points, so it is shrunk by the
    // factor it was drawn with.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, baseMapImage_, 0, 0);
    cairo_paint_with_alpha(cr, context.alpha());
    cairo_restore(cr);
}

void MKMapView::drawAnnotations(CGContext& context)
{
    if (byLatitude_.empty())
        return;
    cairo_t* cr = context.cairo();
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // Other kinds of surface have no pixels to write to; the invalid format makes the test below
    // choose cairo.
    const cairo_format_t format = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE
        ? cairo_image_surface_get_format(target)
        : CAIRO_FORMAT_INVALID;
    // Pins go straight into the pixels when the picture is plain pixels under a plain scale.
    const bool direct = context.alpha() >= 1 && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)
        && matrix.xy == 0 && matrix.yx == 0 && matrix.xx > 0 && matrix.xx == matrix.yy;
    paintPins(context, direct);

    // Views of other kinds draw themselves, above the pins.
    const auto [first, last] = latitudeBand();
    for (size_t i = first; i < last; ++i)
        if (byLatitude_[i].look == Look::Other)
            placed_[byLatitude_[i].index].view->drawLayer(context);
}

// Paints the pins in sight from north to south, either straight into the target's pixels or one by
// one through cairo. The caller's choice of direct may still be withdrawn here.
void MKMapView::paintPins(CGContext& context, bool direct)
{
    cairo_t* cr = context.cairo();
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    double offsetX = 0, offsetY = 0;
    // A surface can have its own origin, as groups do, so the offset is added to the matrix to
    // reach real pixels.
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);

    // The clip in device pixels.
    MKPinImage::Clip clip { 0, 0, 0, 0 };
    if (direct) {
        cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(cr);
        // The painter takes a single rectangle; a clip of another shape goes through cairo. No
        // rectangles at all leaves the clip empty, and the function returns below.
        if (rectangles->status != CAIRO_STATUS_SUCCESS || rectangles->num_rectangles > 1) {
            direct = false;
        } else if (rectangles->num_rectangles == 1) {
            const cairo_rectangle_t& r = rectangles->rectangles[0];
            clip.left = static_cast<int>(std::lround(matrix.xx * r.x + matrix.x0 + offsetX));
            clip.top = static_cast<int>(std::lround(matrix.yy * r.y + matrix.y0 + offsetY));
            clip.right = static_cast<int>(std::lround(matrix.xx * (r.x + r.width) + matrix.x0 + offsetX));
            clip.bottom = static_cast<int>(std::lround(matrix.yy * (r.y + r.height) + matrix.y0 + offsetY));
            // Keeps the clip inside the image, since the painter writes to memory without cairo's
            // own checks.
            clip.left = std::max(clip.left, 0);
            clip.top = std::max(clip.top, 0);
            clip.right = std::min(clip.right, cairo_image_surface_get_width(target));
            clip.bottom = std::min(clip.bottom, cairo_image_surface_get_height(target));
        }
        cairo_rectangle_list_destroy(rectangles);
        if (direct && (clip.left >= clip.right || clip.top >= clip.bottom))
            return; // nothing of the map shows
    }

    // Pins too big for the painter (a scale factor beyond 4.5) go through cairo too.
    if (direct && !MKPinPainter::paints(MKPinImage::atScale(matrix.xx)))
        direct = false;
    // Direct painting needs the image at exactly the matrix's scale; through cairo any scale will
    // do, because the image is shrunk again when painted.
    const double scale = direct ? matrix.xx : std::max<double>(1, context.deviceScale());
    const MKPinImage& image = MKPinImage::atScale(scale);
    const CGRect box = bounds();
    const double middleX = box.size.width / 2 + box.origin.x, middleY = box.size.height / 2 + box.origin.y;
    const double ppw = camera_.pointsPerWorld;
    const double left = box.origin.x - MKPinAnnotationView::pinWidth,
                 right = CGRectGetMaxX(box) + MKPinAnnotationView::pinWidth;
    // Tested against the needle's tip: a tip a little below the bottom edge still shows the pin's
    // head, while a pin whose tip is above the top edge is wholly out of view.
    const double top = box.origin.y, bottom = CGRectGetMaxY(box) + MKPinAnnotationView::pinHeight;

    // Where each pin in sight stands, in drawing order: in points for cairo, or as the device
    // pixel of its needle's tip for the painter. One painter serves every map: it keeps its
    // buffers from frame to frame.
    static MKPinPainter painter;
    pinSpots_.clear();
    if (direct)
        painter.begin(image, clip);
    const auto [first, last] = latitudeBand();
    for (size_t i = first; i < last; ++i) {
        const Placement& placement = byLatitude_[i];
        if (placement.look != Look::Pin)
            continue;
        // The same sums as in viewCenterFor, with the parts that do not change taken out of the
        // loop. Half a pin's height leads from the centre down to the tip.
        const double x = aroundWorld(camera_.center.x, placement.point.x) * ppw + middleX + placement.offsetX;
        const double y = (placement.point.y - camera_.center.y) * ppw + middleY + placement.offsetY
            + MKPinAnnotationView::pinHeight / 2;
        if (x < left || x > right || y < top || y > bottom)
            continue;
        if (!direct) {
            // Sixty-fourths keep part of a point in an int: 10.3 becomes 659, which is read back
            // as about 10.297.
            pinSpots_.push_back(
                { static_cast<int>(std::lrint(x * 64)), static_cast<int>(std::lrint(y * 64)) });
            continue;
        }
        // The tip is rounded to a whole pixel first, and the tip's place within the image is then
        // taken off to get the image's top left corner.
        const int tipX = static_cast<int>(std::lrint(matrix.xx * x + matrix.x0 + offsetX));
        const int tipY = static_cast<int>(std::lrint(matrix.yy * y + matrix.y0 + offsetY));
        painter.add(tipX - image.tipX(), tipY - image.tipY());
    }

    if (!direct) {
        for (const PinSpot& spot : pinSpots_) {
            cairo_save(cr);
            cairo_translate(
                cr, spot.x / 64.0 - MKPinAnnotationView::pinWidth / 2, spot.y / 64.0 - MKPinAnnotationView::pinHeight);
            cairo_scale(cr, 1 / scale, 1 / scale);
            cairo_set_source_surface(cr, image.surface(), 0, 0);
            cairo_paint_with_alpha(cr, context.alpha());
            cairo_restore(cr);
        }
        return;
    }
    // Flushing lets cairo finish its pending drawing before the pixels are changed behind its
    // back; marking the surface dirty afterwards makes it drop what it had cached of them.
    cairo_surface_flush(target);
    painter.paint(cairo_image_surface_get_data(target), cairo_image_surface_get_stride(target));
    cairo_surface_mark_dirty(target);
}
