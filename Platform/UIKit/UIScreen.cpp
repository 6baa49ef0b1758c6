/*
 * Gives out the one shared screen and the frame left beside the status bar.
 */
#include "UIKit/UIScreen.h"

#include "UIKit/UIApplication.h"

UIScreen* UIScreen::mainScreen()
{
    static UIScreen screen;
    return &screen;
}

CGRect UIScreen::applicationFrame() const
{
    if (UIApplication::sharedApplication()->isStatusBarHidden())
        return bounds();
    // That is 320 by 460 points from y = 20.
    return CGRectMake(0, statusBarHeight, 320, 480 - statusBarHeight);
}
