#pragma once
// Screens: a controller builds its view lazily, the first time the view is needed, and again
// after a memory warning has unloaded it while the screen was covered.
//
// A navigation controller owns the controllers on its stack; a controller refers back to its
// navigation controller weakly. Main thread only.

#include "UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UINavigationController;

enum class UIInterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

class UIViewController : public UIResponder {
public:
    static std::shared_ptr<UIViewController> init() { return std::make_shared<UIViewController>(); }

    UIViewController();
    ~UIViewController() override;

    /// The view, built by loadView and viewDidLoad when it is not loaded yet.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<UIView> view);

    /// Builds the view; the base makes a plain view of the application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    /// The base unloads the view of a screen that is not in a window, then calls viewDidUnload.
    virtual void didReceiveMemoryWarning();
    /// The base accepts portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);

    std::shared_ptr<UINavigationController> navigationController() const { return navigationController_.lock(); }

    const std::optional<std::string>& title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title);

    UIResponder* nextResponder() const override;

    /// Sends didReceiveMemoryWarning to every controller alive (the system's memory warning).
    static void broadcastMemoryWarning();

private:
    friend class UINavigationController;
    std::shared_ptr<UIView> view_;
    std::weak_ptr<UINavigationController> navigationController_;
    std::optional<std::string> title_;
};
