#pragma once
// The application object: the status bar, the key window, the delegate, and the launch from the
// application package.
//
// Launching reads the package's information file, which names the main interface file; loads
// that file, which makes the objects it lists (by class name, from the class registry), connects
// their outlets and names the application's delegate; then tells the delegate that launching has
// finished. Main thread only.

#include "Foundation/NSObject.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIApplication;
class UIWindow;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(std::shared_ptr<UIApplication> /*application*/) {}
};

enum class UIStatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

class UIApplication : public NSObject {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated);
    void setStatusBarStyle(int style, bool animated) { setStatusBarStyle(static_cast<UIStatusBarStyle>(style), animated); }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated);

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_; }
    void setKeyWindow(std::shared_ptr<UIWindow> window);

    /// The system's memory warning, sent to every screen.
    void didReceiveMemoryWarning();

    // ---- Launch and end (the host's) ----
    /// The package folder of the running executable: the folder that holds it.
    static std::string bundlePathOfExecutable();
    /// Loads the package's information and interface files and finishes launching. Returns
    /// false, with a line on standard error, when the package cannot be read.
    bool launchWithBundle(const std::string& bundlePath);
    /// The end of the run: waits for the work that background queues were given, drops the
    /// calls that never reached the main thread, and lets go of the delegate, the window and
    /// everything they hold, on the main thread. A later launch starts afresh.
    static void terminate();

    const std::string& bundlePath() const { return bundlePath_; }

private:
    bool loadInterfaceFile(const std::string& path);

    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool statusBarHidden_ = false;
    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::shared_ptr<UIWindow> keyWindow_;
    std::vector<std::shared_ptr<NSObject>> interfaceObjects_; // what the interface file made
    std::string bundlePath_;
};

/// Runs the application: launches it from the package beside the executable and hands the run to
/// the desktop window until the window is closed. The principal and delegate class names are
/// taken as the phone takes them; none means the defaults (the main interface file names the
/// delegate). Defined by the display host library.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName);
