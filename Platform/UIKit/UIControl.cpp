/*
 * Turns touches into control actions and draws buttons, progress bars, labels and spinners.
 * Setters and touch handlers store state and call setNeedsDisplay; drawRect reads that state when
 * it paints. The touch handlers share highlighted_, which must still be set when the touch ends
 * for TouchUpInside to be sent. The spinner requests frames from UIDisplay, and stepAnimation
 * records the time that drawRect turns into a position.
 */
#include "UIKit/UIControl.h"

#include "Foundation/NSRunLoop.h"

#include <cmath>

// ---- UIControl ----

void UIControl::addTarget(Action action, UIControlEvent event)
{
    actions_.emplace_back(event, std::move(action));
}

void UIControl::sendActionsForControlEvent(UIControlEvent event)
{
    // Keep the control alive through its actions: an action may remove it from the screen.
    auto keep = shared_from_this();
    // A copy is walked because an action may call addTarget, which can reallocate actions_ and
    // leave the loop's references dangling. An action added this way first runs at the next send.
    // Empty functions are skipped, since calling one throws.
    auto actions = actions_;
    for (auto& [kind, action] : actions)
        if (kind == event && action)
            action(*this);
}

// Leaves highlighted_ as it is: a control disabled in mid-touch keeps its highlight until the
// touch ends or is cancelled, and touchesEnded then sends nothing.
void UIControl::setEnabled(bool enabled)
{
    enabled_ = enabled;
    setNeedsDisplay();
}

void UIControl::touchesBegan(const UITouch&)
{
    if (!enabled_)
        return;
    highlighted_ = true;
    setNeedsDisplay();
}

void UIControl::touchesMoved(const UITouch& touch)
{
    if (!enabled_)
        return;
    // The highlight follows the finger out and back in, so sliding off and returning before
    // lifting still fires. A redraw is requested on a crossing, not at each move.
    const bool inside = pointInside(touch.locationInView(this));
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay();
    }
}

void UIControl::touchesEnded(const UITouch& touch)
{
    // Read before the reset, because the highlight is the record that the touch was accepted.
    // Clearing it before the actions run means that an action sees isHighlighted() as false.
    const bool wasHighlighted = highlighted_;
    highlighted_ = false;
    setNeedsDisplay();
    if (enabled_ && wasHighlighted && pointInside(touch.locationInView(this)))
        sendActionsForControlEvent(UIControlEvent::TouchUpInside);
}

void UIControl::touchesCancelled(const UITouch&)
{
    highlighted_ = false;
    setNeedsDisplay();
}

// ---- UIButton ----

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    auto button = std::make_shared<UIButton>();
    button->type_ = type;
    switch (type) {
    case UIButtonType::DetailDisclosure:
    case UIButtonType::InfoLight:
    case UIButtonType::InfoDark:
    case UIButtonType::ContactAdd:
        button->setFrame(CGRectMake(0, 0, 29, 31));
        break;
    case UIButtonType::RoundedRect:
    case UIButtonType::Custom:
        break;
    }
    return button;
}

void UIButton::setTitle(std::string title)
{
    title_ = std::move(title);
    setNeedsDisplay();
}

void UIButton::drawRect(CGContext& context, CGRect rect)
{
    const bool down = isHighlighted();
    switch (type_) {
    case UIButtonType::DetailDisclosure: {
        // A blue disc with a white chevron pointing right.
        const CGFloat side = std::min(rect.size.width, rect.size.height) - 4;
        // In a 29 by 31 rect the side is 29 - 4 = 25, and the white ellipse, 2 larger on each
        // side, is 29 across and just fits the width.
        const CGRect disc = CGRectMake(CGRectGetMidX(rect) - side / 2, CGRectGetMidY(rect) - side / 2, side, side);
        context.setFillColor(CGColor{1, 1, 1, 1});
        context.fillEllipse(CGRectInset(disc, -2, -2));
        context.setFillColor(down ? CGColor{0.05f, 0.3f, 0.75f, 1} : CGColor{0.15f, 0.45f, 0.95f, 1});
        context.fillEllipse(disc);
        const CGFloat cx = CGRectGetMidX(disc), cy = CGRectGetMidY(disc), arm = side * 0.2f;
        context.setStrokeColor(CGColor{1, 1, 1, 1});
        context.setLineWidth(side * 0.12f);
        context.beginPath();
        context.moveTo(cx - arm * 0.6f, cy - arm);
        context.lineTo(cx + arm * 0.5f, cy);
        context.lineTo(cx - arm * 0.6f, cy + arm);
        context.strokePath();
        break;
    }
    case UIButtonType::RoundedRect:
        context.setFillColor(down ? CGColor{0.8f, 0.85f, 0.95f, 1} : CGColor{1, 1, 1, 1});
        // A stroke of width 1 straddles its path, so the half-point inset keeps the outline inside
        // rect; the fill uses the same path.
        context.fillRoundedRect(CGRectInset(rect, 0.5f, 0.5f), 8);
        context.setStrokeColor(CGColor{0.6f, 0.6f, 0.6f, 1});
        context.setLineWidth(1);
        context.strokeRoundedRect(CGRectInset(rect, 0.5f, 0.5f), 8);
        context.setFillColor(CGColor{0.2f, 0.3f, 0.5f, 1});
        context.drawText(title_, rect, CGFont{15, true}, CGTextAlignment::Center);
        break;
    // Custom, the info types and ContactAdd draw a title and nothing else. The disabled alpha of
    // 0.35 takes precedence over the pressed 0.5.
    default:
        if (!title_.empty()) {
            context.setFillColor(isEnabled() ? CGColor{1, 1, 1, down ? 0.5f : 1} : CGColor{1, 1, 1, 0.35f});
            context.drawText(title_, rect, CGFont{15, true}, CGTextAlignment::Center);
        }
        break;
    }
}

// ---- UIProgressView ----

std::shared_ptr<UIProgressView> UIProgressView::initWithProgressViewStyle(UIProgressViewStyle style)
{
    auto view = std::make_shared<UIProgressView>();
    view->style_ = style;
    // drawRect uses the same two heights, 11 and 9, so in this initial frame the track fills the
    // view; change them together.
    view->setFrame(CGRectMake(0, 0, 150, style == UIProgressViewStyle::Bar ? 11 : 9));
    return view;
}

void UIProgressView::setProgress(float progress)
{
    progress_ = std::isnan(progress) ? 0 : std::min(1.0f, std::max(0.0f, progress));
    setNeedsDisplay();
}

void UIProgressView::drawRect(CGContext& context, CGRect rect)
{
    // The bar is drawn at its natural height, centred in its frame.
    const CGFloat height = style_ == UIProgressViewStyle::Bar ? 11 : 9;
    const CGRect track = CGRectMake(rect.origin.x, CGRectGetMidY(rect) - height / 2, rect.size.width, height);
    context.setFillColor(style_ == UIProgressViewStyle::Bar ? CGColor{0.15f, 0.15f, 0.15f, 1} : CGColor{0.85f, 0.85f, 0.85f, 1});
    context.fillRoundedRect(track, height / 2);
    context.setStrokeColor(CGColor{0.55f, 0.55f, 0.55f, 1});
    context.setLineWidth(1);
    context.strokeRoundedRect(CGRectInset(track, 0.5f, 0.5f), height / 2);
    if (progress_ > 0) {
        CGRect filled = CGRectInset(track, 1.5f, 1.5f);
        // Kept at least as wide as it is high, so that the rounded ends fit. On a 150 by 11 track
        // the inset leaves 147 by 8: progress 0.5 gives 73.5, while 0.02 gives 2.94 and is raised
        // to 8.
        filled.size.width = std::max(filled.size.height, filled.size.width * progress_);
        context.setFillColor(style_ == UIProgressViewStyle::Bar ? CGColor{0.85f, 0.88f, 0.95f, 1} : CGColor{0.2f, 0.45f, 0.9f, 1});
        context.fillRoundedRect(filled, filled.size.height / 2);
    }
}

// ---- UILabel ----

std::shared_ptr<UILabel> UILabel::initWithFrame(CGRect frame)
{
    auto label = std::make_shared<UILabel>();
    label->setFrame(frame);
    return label;
}

void UILabel::setText(std::string text)
{
    text_ = std::move(text);
    setNeedsDisplay();
}

void UILabel::setFont(CGFont font)
{
    font_ = font;
    setNeedsDisplay();
}

void UILabel::setTextColor(UIColor color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(CGTextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::drawRect(CGContext& context, CGRect rect)
{
    context.setFillColor(textColor_.color);
    context.drawText(text_, rect, font_, alignment_);
}

// ---- UIActivityIndicatorView ----

std::shared_ptr<UIActivityIndicatorView>
UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style)
{
    auto view = std::make_shared<UIActivityIndicatorView>();
    view->style_ = style;
    const CGFloat side = style == UIActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    view->setFrame(CGRectMake(0, 0, side, side));
    view->setHidden(true);
    view->setUserInteractionEnabled(false);
    return view;
}

void UIActivityIndicatorView::startAnimating()
{
    if (animating_)
        return;
    // Set before frames are requested, because stepAnimation returns false while it is unset.
    animating_ = true;
    setHidden(false);
    UIDisplay::requestAnimationFrames(std::static_pointer_cast<UIView>(shared_from_this()));
}

// No frame request is withdrawn here: the next stepAnimation sees the cleared flag and returns
// false.
void UIActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    setHidden(true);
}

bool UIActivityIndicatorView::stepAnimation(double now)
{
    if (!animating_)
        return false;
    phase_ = now;
    setNeedsDisplay();
    // Off screen the spinner asks for no frames; it asks again when it is back in a window.
    return window() != nullptr;
}

// Asks again for the frames that stepAnimation gave up while there was no window, which also
// covers a startAnimating called before the view was in one.
void UIActivityIndicatorView::didMoveToWindow()
{
    if (animating_ && window())
        UIDisplay::requestAnimationFrames(std::static_pointer_cast<UIView>(shared_from_this()));
}

void UIActivityIndicatorView::drawRect(CGContext& context, CGRect rect)
{
    // Twelve spokes, the brightest one turning once a second.
    const CGFloat cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
    const CGFloat outer = std::min(rect.size.width, rect.size.height) / 2;
    const CGFloat inner = outer * 0.45f;
    // The fraction of the second picks the spoke: phase_ 7.5 gives 0.5 * 12 = 6.
    const int lead = static_cast<int>(std::fmod(phase_, 1.0) * 12);
    const CGFloat shade = style_ == UIActivityIndicatorViewStyle::Gray ? 0.5f : 1.0f;
    context.setLineWidth(outer * 0.2f);
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        // Steps behind the lead, 0 to 11. Adding 12 keeps the remainder from going negative: lead
        // 0 and spoke 11 give (0 - 11 + 12) % 12 = 1. Alpha falls from 1 at age 0 to 1 - 11/14,
        // about 0.21, so the oldest spoke stays visible.
        const int age = (lead - i + 12) % 12;
        context.setStrokeColor(CGColor{shade, shade, shade, 1.0f - static_cast<CGFloat>(age) / 14.0f});
        context.beginPath();
        context.moveTo(cx + inner * static_cast<CGFloat>(std::sin(angle)), cy - inner * static_cast<CGFloat>(std::cos(angle)));
        context.lineTo(cx + outer * static_cast<CGFloat>(std::sin(angle)), cy - outer * static_cast<CGFloat>(std::cos(angle)));
        context.strokePath();
    }
}
