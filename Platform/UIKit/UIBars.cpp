/*
 * Draws the navigation bar and the toolbar, and turns touches on them into a pop or a button's
 * action. Both bars work out their button rectangles afresh from the current content, for drawing
 * and for touches alike, so the two agree without a stored layout. A touch that begins on a button
 * marks it pressed, and the button acts only if the touch also ends on it. The navigation bar
 * takes its titles from its navigation controller, which it does not keep alive.
 */
#include "UIKit/UIBars.h"

#include "UIKit/UINavigationController.h"

#include <algorithm>

// ---- UIBar ----

void UIBar::setBarStyle(UIBarStyle style)
{
    barStyle_ = style;
    setNeedsDisplay();
}

void UIBar::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    setNeedsDisplay();
}

void UIBar::drawBarBackground(CGContext& context, CGRect rect) const
{
    const bool black = barStyle_ != UIBarStyle::Default;
    // BlackTranslucent lets the content show through even when translucent_ is false. The
    // highlight and the edge line are scaled by the same alpha, so they fade with the bar.
    const CGFloat alpha = (translucent_ || barStyle_ == UIBarStyle::BlackTranslucent) ? 0.7f : 1.0f;
    if (black) {
        context.setFillColor(CGColor{0.05f, 0.05f, 0.05f, alpha});
        context.fillRect(rect);
        context.setFillColor(CGColor{1, 1, 1, 0.12f * alpha});
        context.fillRect(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height / 2));
    } else {
        context.setFillColor(CGColor{0.43f, 0.52f, 0.63f, alpha});
        context.fillRect(rect);
        context.setFillColor(CGColor{1, 1, 1, 0.15f * alpha});
        context.fillRect(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height / 2));
    }
    context.setFillColor(CGColor{0, 0, 0, 0.5f * alpha});
    context.fillRect(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, 0.5f));
}

// ---- UINavigationBar ----

std::string UINavigationBar::backButtonTitle() const
{
    // An empty result means that there is no back button. The size test also keeps size() - 2 from
    // wrapping below zero; with three controllers the title comes from index 1.
    auto owner = owner_.lock();
    if (!owner || owner->viewControllers().size() < 2)
        return {};
    const auto& below = owner->viewControllers()[owner->viewControllers().size() - 2];
    const auto& title = below->title();
    // A missing or empty title becomes "Back", because an empty string would hide the button.
    return title && !title->empty() ? *title : "Back";
}

CGRect UINavigationBar::backButtonRect() const
{
    const std::string title = backButtonTitle();
    if (title.empty())
        return CGRectZero;
    // The 24 points leave room for the pointed end and the margins. Text 40 wide gives 64; text
    // 110 wide would give 134 and is held at 120.
    const CGFloat width = std::min<CGFloat>(120, CGContext::measureText(title, CGFont{12, true}).width + 24);
    return CGRectMake(5, 7, width, 30);
}

void UINavigationBar::drawRect(CGContext& context, CGRect rect)
{
    drawBarBackground(context, rect);
    auto owner = owner_.lock();
    if (!owner)
        return;
    const CGRect back = backButtonRect();
    if (back.size.width > 0) {
        // A button with a pointed left end.
        const CGFloat left = back.origin.x, top = back.origin.y, right = CGRectGetMaxX(back), bottom = CGRectGetMaxY(back);
        context.setFillColor(backPressed_ ? CGColor{0.25f, 0.25f, 0.25f, 0.9f} : CGColor{0.3f, 0.3f, 0.35f, 0.9f});
        context.beginPath();
        // Starts at the tip, halfway up the left side, and runs clockwise; the right corners are
        // cut by 4 points.
        context.moveTo(left, (top + bottom) / 2);
        context.lineTo(left + 10, top);
        context.lineTo(right - 4, top);
        context.lineTo(right, top + 4);
        context.lineTo(right, bottom - 4);
        context.lineTo(right - 4, bottom);
        context.lineTo(left + 10, bottom);
        context.closePath();
        context.fillPath();
        context.setFillColor(CGColor{1, 1, 1, 1});
        // The text box starts where the point ends and stops 2 points short of the right edge: 10
        // + width - 12.
        context.drawText(backButtonTitle(), CGRectMake(left + 10, top, back.size.width - 12, back.size.height),
                         CGFont{12, true}, CGTextAlignment::Center);
    }
    if (auto top = owner->topViewController(); top && top->title()) {
        // The same margin on both sides keeps the title centred on the bar, clear of the button. A
        // button 64 wide gives 74, leaving 172 of 320 for the title; without a button the margin
        // is 60.
        const CGFloat side = std::max<CGFloat>(back.size.width + 10, 60);
        context.setFillColor(CGColor{1, 1, 1, 1});
        context.drawText(*top->title(), CGRectMake(side, 0, rect.size.width - 2 * side, rect.size.height),
                         CGFont{20, true}, CGTextAlignment::Center);
    }
}

void UINavigationBar::touchesBegan(const UITouch& touch)
{
    // The target is larger than the drawn button: growing it by 5 and 7 takes it from (5, 7) to
    // the bar's top left corner, and makes it 44 high.
    backPressed_ = CGRectContainsPoint(CGRectInset(backButtonRect(), -5, -7), touch.locationInView(this));
    setNeedsDisplay();
}

void UINavigationBar::touchesEnded(const UITouch& touch)
{
    // The pressed state is copied and cleared first, so the button is drawn released wherever the
    // touch ends.
    const bool pressed = backPressed_;
    backPressed_ = false;
    setNeedsDisplay();
    if (pressed && CGRectContainsPoint(CGRectInset(backButtonRect(), -5, -7), touch.locationInView(this)))
        if (auto owner = owner_.lock())
            owner->popViewControllerAnimated(true);
}

// ---- UIBarButtonItem ----

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(std::string title, Action action)
{
    auto item = std::make_shared<UIBarButtonItem>();
    // systemItem_ stays unset, which is how the toolbar tells a title button from a system one.
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem system,
                                                                               Action action)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->systemItem_ = system;
    item->action_ = std::move(action);
    return item;
}

void UIBarButtonItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    UIDisplay::setNeedsDisplay();
}

CGFloat UIBarButtonItem::width() const
{
    // The two spaces are system items too, so they must be tested before the general case of 44. A
    // flexible space reports 0 because the toolbar shares out its width; a title 30 wide gives 50.
    if (systemItem_ == UIBarButtonSystemItem::FlexibleSpace)
        return 0;
    if (systemItem_ == UIBarButtonSystemItem::FixedSpace)
        return 10;
    if (systemItem_)
        return 44;
    return CGContext::measureText(title_, CGFont{12, true}).width + 20;
}

void UIBarButtonItem::perform() const
{
    // Disabled items and items without an action do nothing, so the toolbar calls this without
    // checking.
    if (enabled_ && action_)
        action_();
}

// ---- UIToolbar ----

std::shared_ptr<UIToolbar> UIToolbar::initWithFrame(CGRect frame)
{
    auto bar = std::make_shared<UIToolbar>();
    bar->setFrame(frame);
    return bar;
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items)
{
    items_ = std::move(items);
    setNeedsDisplay();
}

// Gives one rectangle for each item, in the same order, so an index fits both lists. The first
// pass adds up the fixed widths, the second places the items. With a 44-point button between two
// flexible spaces in a bar 320 wide, fixed is 50 and spare 258; each space gets 129 and the button
// runs from 135 to 179.
std::vector<CGRect> UIToolbar::itemRects() const
{
    const CGRect box = bounds();
    CGFloat fixed = 0;
    int flexible = 0;
    for (auto& item : items_) {
        if (item->systemItem() == UIBarButtonSystemItem::FlexibleSpace)
            ++flexible;
        else
            fixed += item->width() + 6;
    }
    // The 12 is the 6-point margin at both ends. When the items need more than the bar has,
    // flexible spaces shrink to 0 and the rest run past the right edge.
    const CGFloat spare = std::max<CGFloat>(0, box.size.width - 12 - fixed);
    CGFloat x = 6;
    std::vector<CGRect> rects;
    for (auto& item : items_) {
        const CGFloat width = item->systemItem() == UIBarButtonSystemItem::FlexibleSpace
                                  ? (flexible ? spare / flexible : 0)
                                  : item->width();
        rects.push_back(CGRectMake(x, 0, width, box.size.height));
        // The gap follows the same items as in the first pass; a gap after flexible spaces too
        // would push the row past the width just shared out.
        x += width + (item->systemItem() == UIBarButtonSystemItem::FlexibleSpace ? 0 : 6);
    }
    return rects;
}

void UIToolbar::drawRect(CGContext& context, CGRect rect)
{
    drawBarBackground(context, rect);
    const auto rects = itemRects();
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        const CGRect r = rects[i];
        // Disabled wins over pressed, so a disabled item stays at 0.3 while touched.
        const CGFloat alpha = item.isEnabled() ? (static_cast<int>(i) == pressed_ ? 0.5f : 1.0f) : 0.3f;
        context.setFillColor(CGColor{1, 1, 1, alpha});
        const CGFloat cx = CGRectGetMidX(r), cy = CGRectGetMidY(r);
        // A title button has no system item; Action stands in for it only to reach the default
        // case, where it is told apart again.
        switch (item.systemItem().value_or(UIBarButtonSystemItem::Action)) {
        case UIBarButtonSystemItem::FlexibleSpace:
        case UIBarButtonSystemItem::FixedSpace:
            break;
        case UIBarButtonSystemItem::Rewind:
        case UIBarButtonSystemItem::FastForward: {
            // A triangle pointing back or forward.
            const CGFloat dir = item.systemItem() == UIBarButtonSystemItem::Rewind ? -1.0f : 1.0f;
            // dir mirrors the triangle about cx: for Rewind the tip is at cx - 7 and the base at
            // cx + 6.
            context.beginPath();
            context.moveTo(cx + dir * 7, cy);
            context.lineTo(cx - dir * 6, cy - 9);
            context.lineTo(cx - dir * 6, cy + 9);
            context.closePath();
            context.fillPath();
            break;
        }
        default:
            if (item.systemItem())
                context.fillRect(CGRectMake(cx - 6, cy - 6, 12, 12));
            else
                context.drawText(item.title(), r, CGFont{12, true}, CGTextAlignment::Center);
            break;
        }
    }
}

void UIToolbar::touchesBegan(const UITouch& touch)
{
    // Cleared first, so a touch on a space or a gap leaves nothing pressed.
    pressed_ = -1;
    const auto rects = itemRects();
    const CGPoint point = touch.locationInView(this);
    for (size_t i = 0; i < rects.size(); ++i)
        if (CGRectContainsPoint(rects[i], point) && !items_[i]->systemItem().has_value()) {
            // A disabled item can be marked as well; perform is what holds its action back.
            pressed_ = static_cast<int>(i);
        } else if (CGRectContainsPoint(rects[i], point) &&
                   items_[i]->systemItem() != UIBarButtonSystemItem::FlexibleSpace &&
                   items_[i]->systemItem() != UIBarButtonSystemItem::FixedSpace) {
            pressed_ = static_cast<int>(i);
        }
    setNeedsDisplay();
}

void UIToolbar::touchesEnded(const UITouch& touch)
{
    // Copied and cleared before the action runs, since the action may change this bar.
    const int pressed = pressed_;
    pressed_ = -1;
    setNeedsDisplay();
    // setItems may have put in a shorter list since the touch began, so the index is checked
    // against the current one.
    if (pressed < 0 || pressed >= static_cast<int>(items_.size()))
        return;
    if (CGRectContainsPoint(itemRects()[static_cast<size_t>(pressed)], touch.locationInView(this))) {
        // This copy keeps the item, and the action being run, alive if the action replaces the
        // bar's items.
        auto item = items_[static_cast<size_t>(pressed)];
        item->perform();
    }
}
