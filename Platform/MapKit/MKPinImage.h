#pragma once
// The pre-drawn pin: the red pin drawn once per scale factor into an image, then painted at whole
// device pixels wherever a pin stands.
//
// Painting goes straight into the pixels of an image surface, row by row over the image's drawn
// part: a pin costs a few hundred pixel blends and no trip through the 2D library. Main thread
// only.

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

class MKPinImage {
public:
    /// The image at a scale factor (device pixels per point), drawn on first use and kept.
    static const MKPinImage& atScale(double scale);

    explicit MKPinImage(double scale);
    ~MKPinImage();
    MKPinImage(const MKPinImage&) = delete;
    MKPinImage& operator=(const MKPinImage&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    /// The pixel of the image where the needle's tip is: the image goes this far up and left of
    /// the device pixel that a pin stands on.
    int tipX() const { return tipX_; }
    int tipY() const { return tipY_; }
    /// The image as a cairo surface, for targets that are not plain pixels.
    cairo_surface_t* surface() const { return surface_; }

    /// A clip in device pixels: left and top inside, right and bottom outside.
    struct Clip {
        int left, top, right, bottom;
    };
    /// Paints the image over premultiplied ARGB32 pixels (stride in bytes), its top left at the
    /// device pixel (x, y), inside the clip.
    void paint(unsigned char* pixels, int stride, const Clip& clip, int x, int y) const;

private:
    struct Row {
        int first; // the row's first and one past its last pixel that is not transparent
        int end;
    };

    int width_ = 0;
    int height_ = 0;
    int tipX_ = 0;
    int tipY_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<Row> rows_;
    cairo_surface_t* surface_ = nullptr;
};
