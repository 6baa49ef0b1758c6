#pragma once
// The callout: a dark bubble over the selected annotation's view, with the annotation's title and
// subtitle and, on its right, the view's accessory. The map owns it as a subview and places it;
// the bubble keeps the touches that land on it, so that a tap on it does not reach the map.
// Main thread only.

#include "UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class MKCalloutView : public UIView {
public:
    /// Sets what the bubble shows; the accessory becomes its subview.
    void setContent(
        std::optional<std::string> title, std::optional<std::string> subtitle, std::shared_ptr<UIView> accessory);
    /// Sizes the bubble and places it so that its pointer's tip is at anchor (in the map's bounds
    /// coordinates), inside the map's bounds where it fits.
    void placeAt(CGPoint anchor, CGRect mapBounds);

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    const std::shared_ptr<UIView>& accessory() const { return accessory_; }

    void drawRect(CGContext& context, CGRect rect) override;
    void touchesBegan(const UITouch&) override { }
    void touchesMoved(const UITouch&) override { }
    void touchesEnded(const UITouch&) override { }
    void touchesCancelled(const UITouch&) override { }

    static constexpr CGFloat bubbleHeight = 48;
    static constexpr CGFloat pointerHeight = 11;

private:
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
    std::shared_ptr<UIView> accessory_;
    CGFloat pointerX_ = 0; // in the bubble's coordinates
};
