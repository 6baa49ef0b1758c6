#pragma once
// A stack of screens with a navigation bar on top and a toolbar at the bottom.
//
// The controller owns the screens on its stack; each refers back to it weakly. Its view holds
// the top screen's view, filling it, with the bars over it. Pushing and popping change the
// stack, the views and the appearance calls at once; when animated, only the picture slides,
// for a short time on the run loop's clock.

#include "UIKit/UIBars.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <vector>

class UINavigationController : public UIViewController {
public:
    static std::shared_ptr<UINavigationController> initWithRootViewController(
        const std::shared_ptr<UIViewController>& root);

    UINavigationController();

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    /// Pops the top screen unless it is the root; returns it.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<UIViewController> topViewController() const;

    std::shared_ptr<UINavigationBar> navigationBar() const { return navigationBar_; }
    std::shared_ptr<UIToolbar> toolbar() const { return toolbar_; }

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    static constexpr CGFloat barHeight = 44;
    static constexpr double transitionSeconds = 0.35;

    /// Refits the window's navigation controllers to the application frame after the status bar
    /// was hidden or shown.
    static void statusBarDidChange(UIWindow& window);

    /// The view that slides during an animated push or pop, and its offset now (for drawing).
    class ContainerView;

private:
    void showTopView(bool animated, bool forward);
    void layoutBars();
    void layoutContent();

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    std::shared_ptr<UIToolbar> toolbar_;
    std::shared_ptr<UIView> shownView_;
    bool navigationBarHidden_ = false;
    bool toolbarHidden_ = true;
};
