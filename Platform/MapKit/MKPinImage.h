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

    /// The image on a grid of cells of cellSize by cellSize device pixels, its top left at
    /// (phaseX, phaseY) inside its first cell: per row of cells, a bit per cell (the first cell
    /// the lowest bit) for the cells it touches at all, and for those it fills with opaque pixels.
    /// A pin whose touched cells are all filled by pins in front of it cannot be seen.
    static constexpr int cellSize = 4;
    struct Cells {
        std::vector<uint64_t> touched;
        std::vector<uint64_t> opaque;
    };
    const Cells& cells(int phaseX, int phaseY) const { return cells_[phaseY * cellSize + phaseX]; }
    /// False for an image with more than 64 cells across or down (a scale factor beyond 9).
    bool hasCells() const { return !cells_.empty(); }

    /// A clip in device pixels: left and top inside, right and bottom outside.
    struct Clip {
        int left, top, right, bottom;
    };
    /// Paints the image's rows firstRow to endRow (all of them by default) over premultiplied
    /// ARGB32 pixels (stride in bytes), its top left at the device pixel (x, y), inside the clip.
    void paint(unsigned char* pixels, int stride, const Clip& clip, int x, int y, int firstRow = 0,
        int endRow = 1 << 30) const;

private:
    /// A stretch of a row's pixels that are all opaque (copied) or all partly transparent
    /// (blended); transparent pixels are in no run.
    struct Run {
        int start;
        int end;
        bool opaque;
    };

    int width_ = 0;
    int height_ = 0;
    int tipX_ = 0;
    int tipY_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<std::vector<Run>> rows_;
    std::vector<Cells> cells_;
    cairo_surface_t* surface_ = nullptr;
};
