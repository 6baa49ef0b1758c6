#pragma once
// The pre-drawn pin: the red pin drawn once per scale factor into an image, then painted at whole
// device pixels wherever a pin stands.
//
// On an image surface the pins of a frame go straight into its pixels (MKPinPainter), each device
// pixel getting only the pins that show there, with no trip through the 2D library. Main thread
// only.

#include <cstddef>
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

private:
    friend class MKPinPainter;

    /// The image on a grid of cells cellWidth by cellHeight_ device pixels, its top left at
    /// (phaseX, phaseY) inside its first cell: per column of cells, a bit per row of cells (the
    /// top one the lowest bit) for the cells it touches at all, and for those it fills with
    /// opaque pixels. Cells are as low as lets a column of them fit in 64 bits.
    static constexpr int cellWidth = 4;
    struct Cells {
        std::vector<uint64_t> touched;
        std::vector<uint64_t> opaque;
    };
    const Cells& cells(int phaseX, int phaseY) const { return cells_[phaseY * cellWidth + phaseX]; }

    int width_ = 0;
    int height_ = 0;
    int tipX_ = 0;
    int tipY_ = 0;
    /// Premultiplied ARGB32, row after row.
    std::vector<uint32_t> pixels_;
    /// For an image at most 64 pixels wide, each row as bits (the leftmost pixel the lowest bit):
    /// the pixels it paints at all, and those it paints opaque.
    std::vector<uint64_t> touchedPixels_;
    std::vector<uint64_t> opaquePixels_;
    int cellHeight_ = 1;
    std::vector<Cells> cells_;
    cairo_surface_t* surface_ = nullptr;
};

/// A frame's pins painted straight into the pixels of an image surface. The pins come in drawing
/// order (back to front); each is painted only where no pin in front of it paints an opaque
/// pixel, which changes nothing in the picture (what is left out would be painted over) but
/// blends a device pixel under a crowd of pins a few times instead of fifty. Of pins that stand
/// on the same device pixel only the one in front is painted.
///
/// The buffers are kept from frame to frame. Main thread only.
class MKPinPainter {
public:
    /// Whether the painter takes pins of the image: one at most 64 pixels wide (a scale factor up
    /// to 4.5).
    static bool paints(const MKPinImage& image);
    /// Starts a frame of pins of the image (one the painter paints), inside the clip.
    void begin(const MKPinImage& image, const MKPinImage::Clip& clip);
    /// The next pin in drawing order, the image's top left at the device pixel (x, y). A pin
    /// wholly outside the clip is left out.
    void add(int x, int y)
    {
        if (x < clip_.right && y < clip_.bottom && x + image_->width() > clip_.left && y + image_->height() > clip_.top)
            pins_.push_back({ x, y });
    }
    /// Paints the pins over premultiplied ARGB32 pixels (stride in bytes) that hold the clip.
    void paint(unsigned char* pixels, int stride);

private:
    /// A rectangle of bits in rows of 64-bit words, with a spare word at the end of each row so
    /// that 64 bits can be read from any column.
    class Bits {
    public:
        void reset(int width, int height);
        /// Sets every bit outside columns [left, right) of rows [top, bottom).
        void setOutside(int left, int top, int right, int bottom);

        /// Where bit x of row y is: in the word returned, at x % 64.
        uint64_t* word(int x, int y) { return words_.data() + static_cast<ptrdiff_t>(y) * rowWords_ + (x >> 6); }
        ptrdiff_t rowWords() const { return rowWords_; }

    private:
        int height_ = 0;
        int rowWords_ = 0;
        std::vector<uint64_t> words_;
    };

    /// Pixels of one row of the image that show: bit i is the image's pixel source + i, to be
    /// painted over the target's pixel destination + i (both counted in pixels from the first).
    struct Stroke {
        uint64_t pixels;
        int32_t destination;
        uint32_t source;
    };

    struct Place {
        int x, y;
    };

    void findStrokes(int pixelsPerRow);
    void paintStrokes(uint32_t* target) const;

    const MKPinImage* image_ = nullptr;
    MKPinImage::Clip clip_ { 0, 0, 0, 0 };
    std::vector<Place> pins_;
    // Bits over the clip and a pin's size round it, a bit per device pixel or per cell.
    Bits standing_; // a pin in front stands on the pixel
    Bits covered_; // a pin in front paints the pixel opaque, or it lies outside the clip
    Bits coveredCells_; // every pixel of the cell is covered; a row of these bits is a column of cells
    std::vector<Stroke> strokes_; // front to back; the first strokeCount_ are the frame's
    size_t strokeCount_ = 0;
    // What the strokes were found for.
    const MKPinImage* strokesImage_ = nullptr;
    int strokesStride_ = 0;
    MKPinImage::Clip strokesClip_ { 0, 0, 0, 0 };
    std::vector<Place> strokesPins_;
};
