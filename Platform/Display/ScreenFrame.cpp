/*
 * Draws one frame in a fixed order: animations step first, so the picture shows their state at
 * now, and didDisplay follows the finished drawing.
 */
#include "Display/ScreenFrame.h"

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

#include <cairo.h>

void DisplayDrawFrame(cairo_surface_t* surface, float scale, double now)
{
    UIDisplay::stepAnimations(now);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    {
        // This scope ends the context before cairo_destroy releases cr.
        CGContext context(cr);
        if (auto window = UIApplication::sharedApplication()->keyWindow())
            window->drawScreen(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    UIDisplay::didDisplay();
}
