#pragma once
// The application's delegate: at the end of launching it puts the map screen on screen, as the
// root of a navigation controller in the window that the main interface file made.
//
// The delegate holds the window, the map screen and the navigation controller for the rest of
// the run; the navigation controller holds the map screen as its root as well, and the window
// holds the navigation controller's view. Main thread only.

#include "Foundation/NSObject.h"
#include "MyMapController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <memory>

class OrveloAppDelegate : public NSObject, public UIApplicationDelegate {
public:
    ~OrveloAppDelegate() override;

    /// The application's window, which the main interface file connects.
    const std::shared_ptr<UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window);

    /// Makes the map screen the root of a new navigation controller, puts the controller's view in
    /// the window and makes the window key and visible. The application object is not looked at.
    void applicationDidFinishLaunching(std::shared_ptr<UIApplication> application) override;

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<MyMapController> controller_;
    std::shared_ptr<UINavigationController> navigation_;
};
