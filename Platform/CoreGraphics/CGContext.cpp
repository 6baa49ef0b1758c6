/*
 * Draws shapes, text and images by turning each call into cairo operations on a context owned
 * elsewhere. Fill colour, stroke colour and alpha are held here, because cairo keeps a single
 * source for all painting; they are loaded into it just before a shape or text is painted.
 * Transform, clip, line width and the path under construction live in cairo itself, so saving and
 * restoring must move both halves together. Painting a shape consumes cairo's current path.
 */
#include "CoreGraphics/CGContext.h"

#include <cairo.h>
#include <cmath>
#include <mutex>
#include <pango/pangocairo.h>
#include <vector>

struct SavedStack {
    std::vector<CGContext::Saved> states;
};

CGContext::CGContext(cairo_t* cairo) : cairo_(cairo) {}

// Defaulted here, where SavedStack is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
CGContext::~CGContext() = default;

CGImage::CGImage(cairo_surface_t* surface) : surface_(surface) {}

// Gives back the one reference the constructor took over; a null surface is allowed and reports a
// size of 0 by 0.
CGImage::~CGImage()
{
    if (surface_)
        cairo_surface_destroy(surface_);
}

int CGImage::width() const
{
    return surface_ ? cairo_image_surface_get_width(surface_) : 0;
}

int CGImage::height() const
{
    return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

// The stack is made on the first save, so a context that never saves allocates none. cairo_save
// cannot see the colours and alpha, hence the separate copy.
void CGContext::saveGState()
{
    if (!saved_)
        saved_ = std::make_unique<SavedStack>();
    saved_->states.push_back({fill_, stroke_, alpha_});
    cairo_save(cairo_);
}

// Must pair with an earlier saveGState: cairo treats an unmatched restore as an error that sticks
// to the context.
void CGContext::restoreGState()
{
    cairo_restore(cairo_);
    if (saved_ && !saved_->states.empty()) {
        const Saved state = saved_->states.back();
        saved_->states.pop_back();
        fill_ = state.fill;
        stroke_ = state.stroke;
        alpha_ = state.alpha;
    }
}

void CGContext::translate(CGFloat dx, CGFloat dy)
{
    cairo_translate(cairo_, dx, dy);
}

void CGContext::scale(CGFloat sx, CGFloat sy)
{
    cairo_scale(cairo_, sx, sy);
}

void CGContext::rotate(CGFloat radians)
{
    cairo_rotate(cairo_, radians);
}

// Intersects with the clip already in force, so the drawable area can only shrink; restoreGState
// is the way back to a larger one.
void CGContext::clipToRect(CGRect rect)
{
    cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo_);
}

void CGContext::setAlpha(CGFloat alpha)
{
    // Nested calls compound: 0.5 inside 0.5 gives 0.25, and a fill colour of alpha 0.8 is then
    // painted at 0.2.
    alpha_ *= alpha;
}

void CGContext::setFillColor(CGColor color)
{
    fill_ = color;
}

void CGContext::setStrokeColor(CGColor color)
{
    stroke_ = color;
}

void CGContext::setLineWidth(CGFloat width)
{
    cairo_set_line_width(cairo_, width);
}

void CGContext::applyFill()
{
    cairo_set_source_rgba(cairo_, fill_.red, fill_.green, fill_.blue, fill_.alpha * alpha_);
}

void CGContext::applyStroke()
{
    cairo_set_source_rgba(cairo_, stroke_.red, stroke_.green, stroke_.blue, stroke_.alpha * alpha_);
}

void CGContext::fillRect(CGRect rect)
{
    applyFill();
    cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(cairo_);
}

void CGContext::strokeRect(CGRect rect)
{
    applyStroke();
    cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_stroke(cairo_);
}

namespace {

void roundedRectPath(cairo_t* cr, CGRect r, CGFloat radius)
{
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The radius is held between 0 and half the shorter side so that opposite corners cannot
    // overlap: a 40 by 20 rectangle asked for 15 gets 10.
    const double rad = std::max(0.0, std::min<double>(radius, std::min(w, h) / 2));
    // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
    // arcs run clockwise from the top right, and cairo_arc itself adds the straight sides between
    // them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, CGRect r)
{
    // A zero scale would make the matrix singular and put the cairo context into a lasting error
    // state.
    if (r.size.width <= 0 || r.size.height <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    cairo_scale(cr, r.size.width / 2, r.size.height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore, since cairo does not save it with the state. Undoing the
    // scale before the caller strokes keeps the outline equally thick all round; a 40 by 20
    // ellipse would otherwise get a pen stretched 20 to 10.
    cairo_restore(cr);
}

} // namespace

void CGContext::fillRoundedRect(CGRect rect, CGFloat radius)
{
    applyFill();
    roundedRectPath(cairo_, rect, radius);
    cairo_fill(cairo_);
}

void CGContext::strokeRoundedRect(CGRect rect, CGFloat radius)
{
    applyStroke();
    roundedRectPath(cairo_, rect, radius);
    cairo_stroke(cairo_);
}

void CGContext::fillEllipse(CGRect rect)
{
    applyFill();
    ellipsePath(cairo_, rect);
    cairo_fill(cairo_);
}

void CGContext::strokeEllipse(CGRect rect)
{
    applyStroke();
    ellipsePath(cairo_, rect);
    cairo_stroke(cairo_);
}

void CGContext::beginPath()
{
    cairo_new_path(cairo_);
}

void CGContext::moveTo(CGFloat x, CGFloat y)
{
    cairo_move_to(cairo_, x, y);
}

void CGContext::lineTo(CGFloat x, CGFloat y)
{
    cairo_line_to(cairo_, x, y);
}

void CGContext::closePath()
{
    cairo_close_path(cairo_);
}

// Uses up the path, so filling and then stroking one shape means building it twice.
void CGContext::fillPath()
{
    applyFill();
    cairo_fill(cairo_);
}

void CGContext::strokePath()
{
    applyStroke();
    cairo_stroke(cairo_);
}

namespace {

// The caller frees the result. The absolute size ties text to the context's units instead of a
// font resolution: size 17 becomes 17 * PANGO_SCALE.
PangoFontDescription* fontDescription(CGFont font)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, "DejaVu Sans");
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    return description;
}

// Text measurement needs a context of its own when there is no drawing going on.
std::mutex measureMutex;

} // namespace

CGSize CGContext::measureText(const std::string& text, CGFont font)
{
    std::lock_guard lock(measureMutex);
    // One tiny surface and context serve every measurement and are kept for the life of the
    // process; being shared between threads, they are used only under the lock.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = fontDescription(font);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    pango_font_description_free(description);
    g_object_unref(layout);
    return {static_cast<CGFloat>(width) / PANGO_SCALE, static_cast<CGFloat>(height) / PANGO_SCALE};
}

void CGContext::drawText(const std::string& text, CGRect rect, CGFont font, CGTextAlignment alignment)
{
    if (text.empty() || rect.size.width <= 0)
        return;
    PangoLayout* layout = pango_cairo_create_layout(cairo_);
    PangoFontDescription* description = fontDescription(font);
    pango_layout_set_font_description(layout, description);
    // Text may hold NULs (EXIF texts keep theirs): pango takes the bytes before the first.
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(rect.size.width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // Keeps line breaks in the text from starting new lines, so the ellipsis applies to a single
    // line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_alignment(layout, alignment == CGTextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : alignment == CGTextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT);
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    const double textHeight = static_cast<double>(height) / PANGO_SCALE;
    applyFill();
    // Half the spare height goes above the text: a height of 20 in a 44 high rectangle starts 12
    // down. Taller text starts above the rectangle by the same rule.
    cairo_move_to(cairo_, rect.origin.x, rect.origin.y + (rect.size.height - textHeight) / 2);
    pango_cairo_show_layout(cairo_, layout);
    pango_font_description_free(description);
    g_object_unref(layout);
}

void CGContext::drawImage(const CGImage& image, CGRect rect)
{
    if (!image.surface() || image.width() <= 0 || image.height() <= 0 || rect.size.width <= 0 ||
        rect.size.height <= 0)
        return;
    cairo_save(cairo_);
    cairo_translate(cairo_, rect.origin.x, rect.origin.y);
    // From here one unit is one image pixel: a 100 pixel wide image in a 50 point rectangle scales
    // by 0.5. The source is set afterwards because cairo fixes a pattern to the transform current
    // at that moment.
    cairo_scale(cairo_, rect.size.width / image.width(), rect.size.height / image.height());
    cairo_set_source_surface(cairo_, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo_), CAIRO_FILTER_GOOD);
    cairo_rectangle(cairo_, 0, 0, image.width(), image.height());
    cairo_clip(cairo_);
    // Images bypass applyFill, so the accumulated alpha is applied here.
    cairo_paint_with_alpha(cairo_, alpha_);
    cairo_restore(cairo_);
}

CGFloat CGContext::deviceScale() const
{
    // Measures a horizontal unit vector after the transform. Taking its length makes rotation
    // irrelevant: scale 2 turned by 90 degrees gives (0, 2), still 2. A different vertical scale
    // does not show.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cairo_, &dx, &dy);
    return static_cast<CGFloat>(std::hypot(dx, dy));
}
