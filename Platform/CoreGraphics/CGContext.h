#pragma once
// The drawing context: a thin layer over cairo, in points.
//
// Conventions: the origin is the top left, y grows downwards; a context's current transform
// maps points to device pixels (the host scales by the screen's scale factor). Colours are
// straight (not premultiplied) RGBA in 0..1. Text is laid out with pango in the platform font.

#include "CoreGraphics/CGGeometry.h"

#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

struct CGColor {
    CGFloat red = 0;
    CGFloat green = 0;
    CGFloat blue = 0;
    CGFloat alpha = 1;
    friend bool operator==(const CGColor&, const CGColor&) = default;
};

/// A decoded bitmap (cairo ARGB32, premultiplied), shared by whoever draws it.
class CGImage {
public:
    /// Takes over one reference to the surface.
    explicit CGImage(cairo_surface_t* surface);
    ~CGImage();
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

enum class CGTextAlignment { Left, Center, Right };

struct CGFont {
    CGFloat size = 17;
    bool bold = false;
};

struct SavedStack;

class CGContext {
public:
    /// Wraps a cairo context; does not own it.
    explicit CGContext(cairo_t* cairo);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cairo() const { return cairo_; }

    void saveGState();
    void restoreGState();
    void translate(CGFloat dx, CGFloat dy);
    void scale(CGFloat sx, CGFloat sy);
    void rotate(CGFloat radians);
    void clipToRect(CGRect rect);
    void setAlpha(CGFloat alpha); // multiplies the alpha of what follows (until restoreGState)
    CGFloat alpha() const { return alpha_; }

    void setFillColor(CGColor color);
    void setStrokeColor(CGColor color);
    void setLineWidth(CGFloat width);

    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);
    void fillRoundedRect(CGRect rect, CGFloat radius);
    void strokeRoundedRect(CGRect rect, CGFloat radius);
    void fillEllipse(CGRect rect);
    void strokeEllipse(CGRect rect);

    // Paths
    void beginPath();
    void moveTo(CGFloat x, CGFloat y);
    void lineTo(CGFloat x, CGFloat y);
    void closePath();
    void fillPath();
    void strokePath();

    /// Draws text in rect, vertically centred, cut with an ellipsis when it does not fit.
    void drawText(const std::string& text, CGRect rect, CGFont font, CGTextAlignment alignment = CGTextAlignment::Left);
    /// The size the text takes on one line.
    static CGSize measureText(const std::string& text, CGFont font);

    /// Draws the image scaled into rect.
    void drawImage(const CGImage& image, CGRect rect);

    /// The pixel size of one point under the current transform (for snapping to device pixels).
    CGFloat deviceScale() const;

private:
    void applyFill();
    void applyStroke();

    cairo_t* cairo_;
    CGColor fill_{0, 0, 0, 1};
    CGColor stroke_{0, 0, 0, 1};
    CGFloat alpha_ = 1;

public:
    struct Saved {
        CGColor fill, stroke;
        CGFloat alpha;
    };

private:
    std::unique_ptr<SavedStack> saved_;
};
