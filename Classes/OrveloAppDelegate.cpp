#include "OrveloAppDelegate.h"

#include "Exif/ExifDebug.h"
#include "Foundation/NSClassRegistry.h"

// The EXIF reader's debug switch. Nothing sets it, so the reader's debug logging stays off for
// the whole run.
bool ExifReaderDebug = false;

namespace {

// The main interface file makes the delegate by this name and connects its window.
const NSClassRegistration appDelegateClass(
    "OrveloAppDelegate", NSMakeFactory<OrveloAppDelegate>(), { NSOutlet("window", &OrveloAppDelegate::setWindow) });

} // namespace

OrveloAppDelegate::~OrveloAppDelegate()
{
    navigation_.reset();
    controller_.reset();
    window_.reset();
    // The base's teardown follows.
}

void OrveloAppDelegate::setWindow(std::shared_ptr<UIWindow> window)
{
    window_ = std::move(window);
}

void OrveloAppDelegate::applicationDidFinishLaunching(std::shared_ptr<UIApplication>)
{
    controller_ = std::make_shared<MyMapController>();
    navigation_ = UINavigationController::initWithRootViewController(controller_);
    // Without a window from the interface file there is nothing to show the screen in.
    if (!window_)
        return;
    window_->addSubview(navigation_->view());
    window_->makeKeyAndVisible();
}
