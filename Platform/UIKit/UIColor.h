/*
 * Wraps a CGColor in a value type; the named colours are fixed calls to the two component
 * factories, so a grey of 0.5 is {0.5, 0.5, 0.5, 1}.
 */
#pragma once
// Colours, as values.

#include "CoreGraphics/CGContext.h"

struct UIColor {
    CGColor color;

    static UIColor colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    {
        return {{red, green, blue, alpha}};
    }
    static UIColor colorWithWhite(CGFloat white, CGFloat alpha) { return {{white, white, white, alpha}}; }
    static UIColor blackColor() { return colorWithWhite(0, 1); }
    static UIColor darkGrayColor() { return colorWithWhite(1.0f / 3, 1); }
    static UIColor grayColor() { return colorWithWhite(0.5f, 1); }
    static UIColor lightGrayColor() { return colorWithWhite(2.0f / 3, 1); }
    static UIColor whiteColor() { return colorWithWhite(1, 1); }
    // Black with alpha 0, so it does not equal other fully transparent colours such as
    // colorWithWhite(1, 0).
    static UIColor clearColor() { return colorWithWhite(0, 0); }
    static UIColor redColor() { return colorWithRed(1, 0, 0, 1); }
    static UIColor blueColor() { return colorWithRed(0, 0, 1, 1); }

    friend bool operator==(const UIColor&, const UIColor&) = default;
};
