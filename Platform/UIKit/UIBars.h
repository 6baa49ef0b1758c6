#pragma once
// The navigation bar and the toolbar of a navigation controller, and toolbar items.

#include "UIKit/UIControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UINavigationController;

enum class UIBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

/// What bars share: a style and whether content shows through.
class UIBar : public UIView {
public:
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    void setBarStyle(int style) { setBarStyle(static_cast<UIBarStyle>(style)); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

protected:
    void drawBarBackground(CGContext& context, CGRect rect) const;

private:
    UIBarStyle barStyle_ = UIBarStyle::Default;
    bool translucent_ = false;
};

/// The bar at the top of a navigation controller: the top screen's title and, below the root,
/// a back button that pops.
class UINavigationBar : public UIBar {
public:
    explicit UINavigationBar(std::weak_ptr<UINavigationController> owner) : owner_(std::move(owner)) {}

    void drawRect(CGContext& context, CGRect rect) override;
    void touchesBegan(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;

    /// The back button's area, in the bar's coordinates (empty at the root).
    CGRect backButtonRect() const;
    std::string backButtonTitle() const;

private:
    std::weak_ptr<UINavigationController> owner_;
    bool backPressed_ = false;
};

enum class UIBarButtonSystemItem { FlexibleSpace, FixedSpace, Rewind, FastForward, Play, Pause, Action };

/// An item on a toolbar: a title or a system symbol, with an action. The toolbar lays items out
/// and draws them; flexible spaces share what is left.
class UIBarButtonItem {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<UIBarButtonItem> initWithTitle(std::string title, Action action);
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(UIBarButtonSystemItem item, Action action);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::string& title() const { return title_; }
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    CGFloat width() const;
    void perform() const;

private:
    std::string title_;
    std::optional<UIBarButtonSystemItem> systemItem_;
    Action action_;
    bool enabled_ = true;
};

class UIToolbar : public UIBar {
public:
    static std::shared_ptr<UIToolbar> initWithFrame(CGRect frame);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
    /// Each item's area in the toolbar's coordinates, in the order of items().
    std::vector<CGRect> itemRects() const;

    void drawRect(CGContext& context, CGRect rect) override;
    void touchesBegan(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    int pressed_ = -1;
};
