/*
 * Lays out and paints a bubble whose pointer hangs from its lower edge towards an anchor point.
 * Setting the content swaps the accessory subview but leaves the frame alone, so a placement has
 * to follow for the width to suit the new texts. Placement measures the texts, sets the frame and
 * stores the pointer's offset, which drawing reads back. Both steps use the same paddings and
 * fonts, which have to change together.
 */
#include "MapKit/MKCalloutView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat margin = 6; // kept between the bubble and the map's edges
constexpr CGFloat padding = 10; // around the texts
constexpr CGFloat radius = 8;
constexpr CGFloat pointerHalfWidth = 9;
constexpr CGFloat minimumWidth = 90;
constexpr CGFont titleFont { 15, true };
constexpr CGFont subtitleFont { 12, false };

// What the callout shows of a text: up to its first NUL (an EXIF text keeps its own).
std::string shown(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    // Without a NUL, find gives npos and substr returns the whole text.
    return text->substr(0, text->find('\0'));
}

} // namespace

void MKCalloutView::setContent(
    std::optional<std::string> title, std::optional<std::string> subtitle, std::shared_ptr<UIView> accessory)
{
    title_ = std::move(title);
    subtitle_ = std::move(subtitle);
    if (accessory != accessory_) {
        // Detached only while it is still this view's child, as another view may have adopted it
        // since.
        if (accessory_ && accessory_->superview().get() == this)
            accessory_->removeFromSuperview();
        accessory_ = std::move(accessory);
        if (accessory_)
            addSubview(accessory_);
    }
    setNeedsDisplay();
}

void MKCalloutView::placeAt(CGPoint anchor, CGRect mapBounds)
{
    const CGFloat textWidth = std::max(CGContext::measureText(shown(title_), titleFont).width,
        CGContext::measureText(shown(subtitle_), subtitleFont).width);
    const CGFloat accessoryWidth = accessory_ ? accessory_->frame().size.width + padding / 2 : 0;
    // Never below minimumWidth, since std::clamp needs its lower bound not to exceed the upper
    // one, even on a very narrow map.
    const CGFloat widest = std::max(minimumWidth, mapBounds.size.width - 2 * margin);
    // A text 100 wide with an accessory 30 wide gives 100 + 20 + 35 = 155.
    const CGFloat width = std::clamp(std::ceil(textWidth) + 2 * padding + accessoryWidth, minimumWidth, widest);

    CGFloat x = anchor.x - width / 2;
    x = std::max(x, CGRectGetMinX(mapBounds) + margin);
    // Applied last, so the right margin wins when the bubble is too wide for both.
    x = std::min(x, CGRectGetMaxX(mapBounds) - margin - width);
    const CGFloat height = bubbleHeight + pointerHeight;
    setFrame(CGRectMake(x, anchor.y - height, width, height));
    // Keeps the pointer's base on the straight part of the lower edge, its centre at least 17 from
    // either side; nearer than that, the tip no longer lines up with the anchor.
    pointerX_ = std::clamp(anchor.x - x, radius + pointerHalfWidth, width - radius - pointerHalfWidth);

    if (accessory_) {
        const CGSize size = accessory_->frame().size;
        accessory_->setFrame(
            CGRectMake(width - padding / 2 - size.width, (bubbleHeight - size.height) / 2, size.width, size.height));
    }
    setNeedsDisplay();
}

void MKCalloutView::drawRect(CGContext& context, CGRect rect)
{
    cairo_t* cr = context.cairo();
    const double w = rect.size.width, h = bubbleHeight, x0 = rect.origin.x, y0 = rect.origin.y;
    const double px = x0 + pointerX_;

    // The bubble and its pointer as one outline.
    cairo_new_path(cr);
    // Cairo joins each arc to the current point with a straight line, which makes the sides.
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x0 + w - radius, y0 + radius, radius, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, x0 + w - radius, y0 + h - radius, radius, 0, 0.5 * M_PI);
    cairo_line_to(cr, px + pointerHalfWidth, y0 + h);
    cairo_line_to(cr, px, y0 + h + pointerHeight);
    cairo_line_to(cr, px - pointerHalfWidth, y0 + h);
    cairo_arc(cr, x0 + radius, y0 + h - radius, radius, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
    const double alpha = context.alpha();
    cairo_set_source_rgba(cr, 0.07, 0.08, 0.09, 0.88 * alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35 * alpha);
    cairo_stroke(cr);
    // A faint gloss over the upper half.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08 * alpha);
    cairo_rectangle(cr, x0 + radius / 2, y0 + 1.5, w - radius, h / 2 - 1.5);
    cairo_fill(cr);

    const CGFloat accessoryWidth = accessory_ ? accessory_->frame().size.width + padding / 2 : 0;
    const CGFloat textWidth = static_cast<CGFloat>(w) - 2 * padding - accessoryWidth;
    const std::string subtitle = shown(subtitle_);
    context.setFillColor(CGColor { 1, 1, 1, 1 });
    // A subtitle that starts with a NUL counts as empty too.
    if (subtitle.empty()) {
        context.drawText(
            shown(title_), CGRectMake(rect.origin.x + padding, rect.origin.y, textWidth, bubbleHeight), titleFont);
        return;
    }
    context.drawText(shown(title_), CGRectMake(rect.origin.x + padding, rect.origin.y + 5, textWidth, 20), titleFont);
    context.setFillColor(CGColor { 0.85f, 0.86f, 0.88f, 1 });
    context.drawText(subtitle, CGRectMake(rect.origin.x + padding, rect.origin.y + 25, textWidth, 17), subtitleFont);
}
