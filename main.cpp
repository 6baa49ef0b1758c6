// Orvelo's entry point: hands control to the application object for the whole run.

#include "UIKit/UIApplication.h"

int main(int argc, char* argv[])
{
    // No principal class and no delegate class: the main interface file names the delegate.
    return UIApplicationMain(argc, argv, nullptr, nullptr);
}
