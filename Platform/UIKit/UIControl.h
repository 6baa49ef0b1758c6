/*
 * Declares the touchable control base with its button, and three display views: progress bar,
 * label and spinner. Buttons and display views come from static factories that return shared_ptr,
 * and a control needs such ownership because it calls shared_from_this when sending actions. State
 * sits in private fields whose setters ask for a redraw, and drawRect shows it.
 */
#pragma once
// Controls: views that send an action when touched, and the few kinds the application uses.

#include "UIKit/UIView.h"

#include <functional>
#include <string>
#include <vector>

enum class UIControlEvent { TouchUpInside };

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender)>;

    /// Adds an action for the event. An action that refers to a target should hold it weakly.
    void addTarget(Action action, UIControlEvent event = UIControlEvent::TouchUpInside);
    // Runs the event's actions in the order they were added, whether or not the control is
    // enabled; the enabled check is in touchesEnded.
    void sendActionsForControlEvent(UIControlEvent event);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }

    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void touchesCancelled(const UITouch& touch) override;

private:
    // Not checked for duplicates: an action added twice runs twice.
    std::vector<std::pair<UIControlEvent, Action>> actions_;
    bool enabled_ = true;
    // Set while an accepted touch is inside the control; touchesEnded sends nothing unless it is
    // still set.
    bool highlighted_ = false;
};

// The values are fixed because buttonWithType(int) casts numbers straight to them: 2 gives
// DetailDisclosure.
enum class UIButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class UIButton : public UIControl {
public:
    /// A new button of the type, at its natural size (29 by 31 points for detail disclosure).
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    static std::shared_ptr<UIButton> buttonWithType(int type) { return buttonWithType(static_cast<UIButtonType>(type)); }

    UIButtonType buttonType() const { return type_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    void drawRect(CGContext& context, CGRect rect) override;

private:
    UIButtonType type_ = UIButtonType::Custom;
    std::string title_;
};

enum class UIProgressViewStyle { Default = 0, Bar = 1 };

class UIProgressView : public UIView {
public:
    static std::shared_ptr<UIProgressView> initWithProgressViewStyle(UIProgressViewStyle style);
    static std::shared_ptr<UIProgressView> initWithProgressViewStyle(int style)
    {
        return initWithProgressViewStyle(static_cast<UIProgressViewStyle>(style));
    }

    UIProgressViewStyle progressViewStyle() const { return style_; }
    float progress() const { return progress_; }
    /// Clamped to 0..1.
    void setProgress(float progress);

    void drawRect(CGContext& context, CGRect rect) override;

private:
    UIProgressViewStyle style_ = UIProgressViewStyle::Default;
    float progress_ = 0;
};

class UILabel : public UIView {
public:
    static std::shared_ptr<UILabel> initWithFrame(CGRect frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    void setFont(CGFont font);
    CGFont font() const { return font_; }
    void setTextColor(UIColor color);
    void setTextAlignment(CGTextAlignment alignment);

    void drawRect(CGContext& context, CGRect rect) override;

private:
    std::string text_;
    CGFont font_{17, false};
    UIColor textColor_ = UIColor::blackColor();
    CGTextAlignment alignment_ = CGTextAlignment::Left;
};

// WhiteLarge is 37 points square and the other two 20; Gray differs from White in the shade of its
// spokes alone, 0.5 against 1.
enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

/// The spinner: turns while animating, hidden when stopped.
class UIActivityIndicatorView : public UIView {
public:
    static std::shared_ptr<UIActivityIndicatorView> initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void drawRect(CGContext& context, CGRect rect) override;
    // Returns whether more frames are wanted: false once stopped or without a window.
    bool stepAnimation(double now) override;
    void didMoveToWindow() override;

private:
    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::White;
    bool animating_ = false;
    // The time given to the last step, in seconds. Its fractional part places the brightest spoke,
    // so the position depends on the clock and not on when the spinner was started.
    double phase_ = 0;
};
