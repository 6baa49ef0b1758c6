#include "UIKit/UIApplication.h"

#include "Foundation/NSRunLoop.h"

// The desktop window comes next; until then the application runs its run loop without a screen.
int UIApplicationMain(int, char*[], const char*, const char*)
{
    auto application = UIApplication::sharedApplication();
    if (!application->launchWithBundle(UIApplication::bundlePathOfExecutable()))
        return 1;
    NSRunLoop::mainRunLoop().run();
    UIApplication::terminate();
    return 0;
}
