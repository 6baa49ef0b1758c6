#pragma once
// The map view: an offline base map in the spherical Mercator projection, the annotations on it,
// and the callout of the selected one.
//
// The region is the model: setRegion changes it at once, and the picture follows, over a short
// animation when asked. The picture shows the whole region, centred on its centre, at the
// closest zoom that holds it (a span of 0 shows at closeZoomSpan); a drag, a pinch or a double
// tap moves the picture and makes the region the part of the world in sight.
//
// Annotations are added in bulk and kept in the order added; each one's coordinate is read once,
// when it is added (one whose coordinate is not a finite point on the globe is kept but never
// shown). Before each draw pass the map asks its delegate for a view for every annotation that
// has come into sight and puts the views of annotations that went out of sight into its reuse
// queue. A tap on a pin selects it and shows its callout; a tap elsewhere hides it; a tap on a
// control in the callout goes to the delegate.
//
// While a drag or an animation moves the picture, pins are painted from where their annotations
// stand and their views wait; when the picture comes to rest, every view in sight takes its place
// (its frame), and its centre offset and hidden flag are read again. So a hundred thousand pins
// can move with the picture without a hundred thousand views being moved each frame.
//
// The map holds its annotations and their views; it refers to its delegate weakly. Main thread
// only.

#include "MapKit/MKAnnotation.h"
#include "MapKit/MKAnnotationView.h"
#include "MapKit/MKGeometry.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIView.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class MKMapView;
class MKCalloutView;
typedef struct _cairo_surface cairo_surface_t;

/// What the map asks of the object that drives it. Every operation has a default, so that a
/// delegate answers only what it implements.
class MKMapViewDelegate {
public:
    virtual ~MKMapViewDelegate() = default;

    /// The view for an annotation that came into sight. The default, none, lets the map show its
    /// own red pin, with a callout.
    virtual std::shared_ptr<MKAnnotationView> viewForAnnotation(
        MKMapView& mapView, const std::shared_ptr<MKAnnotation>& annotation);

    /// A control on a callout was tapped: view is the annotation view whose callout holds it. The
    /// default does nothing.
    virtual void calloutAccessoryControlTapped(
        MKMapView& mapView, const std::shared_ptr<MKAnnotationView>& view, const std::shared_ptr<UIControl>& control);
};

class MKMapView : public UIView {
public:
    static std::shared_ptr<MKMapView> initWithFrame(CGRect frame);

    MKMapView();
    ~MKMapView() override;

    std::shared_ptr<MKMapViewDelegate> delegate() const { return delegate_.lock(); }
    /// Not owned.
    void setDelegate(std::weak_ptr<MKMapViewDelegate> delegate);

    // ---- Annotations ----
    void addAnnotation(std::shared_ptr<MKAnnotation> annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MKAnnotation>>& annotations);
    /// Any array of annotations, such as the photo scan's records, in one call.
    template <class T>
    requires std::derived_from<T, MKAnnotation>
    void addAnnotations(const std::vector<std::shared_ptr<T>>& annotations)
    {
        reserveAnnotations(annotations.size());
        for (const auto& annotation : annotations)
            appendAnnotation(annotation);
        finishAddingAnnotations();
    }
    /// Every annotation, in the order added.
    const std::vector<std::shared_ptr<MKAnnotation>>& annotations() const { return annotations_; }

    /// A view that went out of sight under this identifier, taken out of the reuse queue; none
    /// when there is none.
    std::shared_ptr<MKAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    /// The view that shows the annotation now; none while it is out of sight.
    std::shared_ptr<MKAnnotationView> viewForAnnotation(const std::shared_ptr<MKAnnotation>& annotation) const;

    // ---- Selection ----
    /// Selects an annotation in sight and shows its callout if its view can show one.
    void selectAnnotation(const std::shared_ptr<MKAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<MKAnnotation>& annotation, bool animated);
    /// The selected annotation, or nothing: at most one.
    std::vector<std::shared_ptr<MKAnnotation>> selectedAnnotations() const;

    // ---- Region ----
    MKCoordinateRegion region() const { return region_; }
    /// The region becomes the given one at once; the picture moves there, over a short animation
    /// when animated. A region that is not finite, lies beyond the poles or has a negative span is
    /// ignored.
    void setRegion(MKCoordinateRegion region, bool animated);
    /// Where a coordinate is in the picture now, in the coordinates of view (null: the window).
    CGPoint convertCoordinate(CLLocationCoordinate2D coordinate, const UIView* view) const;
    /// The coordinate under a point of view (null: the window) in the picture now.
    CLLocationCoordinate2D convertPoint(CGPoint point, const UIView* view) const;

    /// The span, in degrees of longitude across the view's width, that a region of span 0 is shown
    /// at: a town and its surroundings.
    static constexpr double closeZoomSpan = 0.5;
    /// The closest the gestures zoom, in the same terms.
    static constexpr double closestZoomSpan = 0.02;
    static constexpr double regionAnimationSeconds = 0.4;

    // ---- UIView ----
    void layoutSubviews() override;
    void drawRect(CGContext& context, CGRect rect) override;
    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void touchesCancelled(const UITouch& touch) override;
    bool pinch(CGFloat scale, CGPoint locationInWindow) override;
    bool stepAnimation(double now) override;

private:
    friend class MKAnnotationView;

    /// What the picture shows: the map point at the view's centre, and the world's width in points.
    struct Camera {
        MKMapPoint center { 0.5, 0.5 };
        double pointsPerWorld = 0;
    };

    /// One annotation as the map keeps it.
    struct Placed {
        std::shared_ptr<MKAnnotation> annotation;
        MKMapPoint point;
        std::shared_ptr<MKAnnotationView> view; // while in sight
        bool onMap = false; // a finite point on the globe
        bool pinView = false; // the view is a pin, painted from the pin image
    };

    /// How an annotation in the drawing order shows.
    enum class Look : uint8_t { None, Pin, Other, Hidden };

    /// An annotation on the map, in the drawing order, with what a frame needs of it: kept apart
    /// from the annotation and its view in one compact array, so that a frame's pass over a
    /// hundred thousand pins reads that array and nothing else.
    struct Placement {
        MKMapPoint point;
        uint32_t index = 0; // into placed_
        Look look = Look::None;
        float offsetX = 0; // the view's centre offset
        float offsetY = 0;
    };

    void reserveAnnotations(size_t count);
    void appendAnnotation(std::shared_ptr<MKAnnotation> annotation);
    void finishAddingAnnotations();

    // Camera
    Camera cameraForRegion(const MKCoordinateRegion& region) const;
    MKCoordinateRegion regionForCamera(const Camera& camera) const;
    Camera clamped(Camera camera, double closest) const;
    double widestPointsPerWorld() const;
    double pointsPerWorldForSpan(double longitudeSpan) const;
    void showCamera(const Camera& camera);
    void cameraMovedByUser();
    CGPoint pointForMapPoint(MKMapPoint point) const; // in bounds coordinates
    MKMapPoint mapPointForPoint(CGPoint point) const;
    void zoomBy(double factor, CGPoint about, bool animated);

    // Annotation views
    /// The range of byLatitude_ whose points may be in sight, with a margin round the view.
    std::pair<size_t, size_t> latitudeBand() const;
    bool inSight(MKMapPoint point) const;
    CGPoint viewCenterFor(const Placement& placement) const;
    void updateAnnotationViews();
    /// Takes the view's centre offset and hidden flag, and places it.
    void refreshView(Placement& placement);
    void installView(uint32_t index, std::shared_ptr<MKAnnotationView> view);
    void enqueueView(uint32_t index);
    /// The index of the topmost annotation view under a point (bounds coordinates), if any.
    std::optional<uint32_t> annotationAt(CGPoint point) const;

    // Selection and callout
    void selectIndex(std::optional<uint32_t> index);
    void updateCallout();
    void calloutChanged(const MKAnnotationView& view);
    void accessoryTapped(const std::shared_ptr<MKAnnotationView>& view, UIControl& control);

    // Drawing
    void drawBaseMap(CGContext& context);
    void drawAnnotations(CGContext& context);
    void paintPins(CGContext& context, bool direct);

    std::weak_ptr<MKMapViewDelegate> delegate_;
    std::vector<std::shared_ptr<MKAnnotation>> annotations_;
    std::vector<Placed> placed_;
    std::vector<Placement> byLatitude_; // the annotations on the map, north to south: the drawing order
    std::vector<uint32_t> orderOf_; // for each of placed_, its place in byLatitude_
    std::unordered_map<const MKAnnotation*, uint32_t> indexOf_;
    std::pair<size_t, size_t> laidOutBand_; // the views in sight lie in this range of byLatitude_
    std::map<std::string, std::vector<std::shared_ptr<MKAnnotationView>>> reuseQueue_;
    size_t firstUnsorted_ = 0; // placed_ from here on are not in byLatitude_ yet

    MKCoordinateRegion region_;
    Camera camera_;
    CGSize laidOutSize_;
    bool cameraFitsRegion_ = true; // the camera was made from region_ (not by a gesture)

    struct Animation {
        Camera from;
        Camera to;
        double start = 0;
    };
    std::optional<Animation> animation_;

    std::optional<uint32_t> selected_;
    std::shared_ptr<MKCalloutView> callout_;

    // The touch under way
    CGPoint touchStart_;
    CGPoint lastDragPoint_;
    bool dragging_ = false;
    bool touchDown_ = false;

    // The base map as last drawn, in device pixels: redrawn only when the picture moves.
    struct BaseMapKey {
        Camera camera;
        CGSize size;
        double scale = 0;
        const void* data = nullptr;
    };
    std::optional<BaseMapKey> baseMapKey_;
    cairo_surface_t* baseMapImage_ = nullptr;

    // Per frame, when the pins go through cairo: where each needle's tip stands, in 1/64 points.
    struct PinSpot {
        int x;
        int y;
    };
    std::vector<PinSpot> pinSpots_;
};
