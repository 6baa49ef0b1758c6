#include "MapKit/MKPinImage.h"

#include "MapKit/MKAnnotationView.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

const MKPinImage& MKPinImage::atScale(double scale)
{
    static std::vector<std::pair<double, std::unique_ptr<MKPinImage>>> images;
    for (const auto& [s, image] : images)
        if (s == scale)
            return *image;
    images.emplace_back(scale, std::make_unique<MKPinImage>(scale));
    return *images.back().second;
}

MKPinImage::MKPinImage(double scale)
{
    width_ = static_cast<int>(std::ceil(MKPinAnnotationView::pinWidth * scale));
    height_ = static_cast<int>(std::ceil(MKPinAnnotationView::pinHeight * scale));
    tipX_ = static_cast<int>(std::lround(MKPinAnnotationView::pinWidth / 2 * scale));
    tipY_ = static_cast<int>(std::lround(MKPinAnnotationView::pinHeight * scale));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, scale, scale);
    MKPinAnnotationView::drawPin(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);

    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_),
            data + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width_) * 4);
    if (width_ > 64)
        return; // for cairo only

    touchedPixels_.assign(static_cast<size_t>(height_), 0);
    opaquePixels_.assign(static_cast<size_t>(height_), 0);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t alpha = pixels_[static_cast<size_t>(y * width_ + x)] >> 24;
            if (alpha != 0)
                touchedPixels_[static_cast<size_t>(y)] |= uint64_t { 1 } << x;
            if (alpha == 255)
                opaquePixels_[static_cast<size_t>(y)] |= uint64_t { 1 } << x;
        }
    }

    // The footprints on the cell grid, for each position of the top left inside a cell.
    cellHeight_ = std::max(1, (height_ - 2 + 61) / 62);
    const int columns = (width_ + 2 * cellWidth - 2) / cellWidth;
    const int rows = (height_ + 2 * cellHeight_ - 2) / cellHeight_;
    for (int phaseY = 0; phaseY < cellHeight_; ++phaseY) {
        for (int phaseX = 0; phaseX < cellWidth; ++phaseX) {
            Cells footprint;
            footprint.touched.assign(static_cast<size_t>(columns), 0);
            footprint.opaque.assign(static_cast<size_t>(columns), 0);
            for (int column = 0; column < columns; ++column) {
                for (int row = 0; row < rows; ++row) {
                    bool touched = false, opaque = true;
                    for (int dy = 0; dy < cellHeight_; ++dy) {
                        for (int dx = 0; dx < cellWidth; ++dx) {
                            const int x = column * cellWidth + dx - phaseX, y = row * cellHeight_ + dy - phaseY;
                            const uint32_t alpha = x >= 0 && y >= 0 && x < width_ && y < height_
                                ? pixels_[static_cast<size_t>(y * width_ + x)] >> 24
                                : 0;
                            touched |= alpha != 0;
                            opaque &= alpha == 255;
                        }
                    }
                    if (touched)
                        footprint.touched[static_cast<size_t>(column)] |= uint64_t { 1 } << row;
                    if (opaque)
                        footprint.opaque[static_cast<size_t>(column)] |= uint64_t { 1 } << row;
                }
            }
            cells_.push_back(std::move(footprint));
        }
    }
}

MKPinImage::~MKPinImage()
{
    cairo_surface_destroy(surface_);
}

// ---- MKPinPainter ----

namespace {

// Premultiplied "over": the source plus the destination scaled by what the source leaves. An
// opaque source gives itself, a transparent one the destination, exactly.
inline uint32_t over(uint32_t source, uint32_t destination)
{
    const uint32_t left = 255 - (source >> 24);
    uint32_t rb = (destination & 0x00FF00FFu) * left + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((destination >> 8) & 0x00FF00FFu) * left + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return source + (rb | ag);
}

// The same four pixels at a time, in the compiler's vectors (SSE2 on x86-64): a 16-bit lane per
// channel, since the product of two 8-bit values fits one. Most of a frame's time goes here.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));
typedef uint16_t Channels8 __attribute__((vector_size(16)));

inline Pixels4 over(Pixels4 source, Pixels4 destination)
{
    Pixels4 left = 255 - (source >> 24);
    left |= left << 16;
    Channels8 rb = (Channels8)(destination & 0x00FF00FFu) * (Channels8)left + 0x80;
    rb = (rb + (rb >> 8)) >> 8;
    Channels8 ag = (Channels8)((destination >> 8) & 0x00FF00FFu) * (Channels8)left + 0x80;
    ag = (ag + (ag >> 8)) >> 8;
    return source + ((Pixels4)rb | ((Pixels4)ag << 8));
}

inline Pixels4 load(const uint32_t* pixels)
{
    Pixels4 four;
    std::memcpy(&four, pixels, sizeof four);
    return four;
}

inline void store(uint32_t* pixels, Pixels4 four)
{
    std::memcpy(pixels, &four, sizeof four);
}

// The lowest n bits, n from 0 to 64.
inline uint64_t lowBits(int n)
{
    return n >= 64 ? ~uint64_t { 0 } : (uint64_t { 1 } << n) - 1;
}

// The 64 bits that start at bit (0 to 63) of words[0], and setting some of them. (Shifting by 1
// and then by 63 - bit avoids a shift by 64 when bit is 0.)
inline uint64_t bitsAt(const uint64_t* words, int bit)
{
    return (words[0] >> bit) | ((words[1] << 1) << (63 - bit));
}

inline void setBitsAt(uint64_t* words, int bit, uint64_t bits)
{
    words[0] |= bits << bit;
    words[1] |= (bits >> 1) >> (63 - bit);
}

int dividedUp(int a, int b)
{
    return (a + b - 1) / b;
}

} // namespace

void MKPinPainter::Bits::reset(int width, int height)
{
    height_ = height;
    rowWords_ = (width + 63) / 64 + 1;
    words_.assign(static_cast<size_t>(rowWords_) * static_cast<size_t>(height), 0);
}

void MKPinPainter::Bits::setOutside(int left, int top, int right, int bottom)
{
    for (int y = 0; y < height_; ++y) {
        uint64_t* row = words_.data() + static_cast<ptrdiff_t>(y) * rowWords_;
        for (int i = 0; i < rowWords_; ++i) {
            const int from = std::clamp(left - 64 * i, 0, 64), to = std::clamp(right - 64 * i, 0, 64);
            const bool inside = y >= top && y < bottom && from < to;
            row[i] |= inside ? ~(lowBits(to) & ~lowBits(from)) : ~uint64_t { 0 };
        }
    }
}

bool MKPinPainter::paints(const MKPinImage& image)
{
    return !image.touchedPixels_.empty();
}

void MKPinPainter::begin(const MKPinImage& image, const MKPinImage::Clip& clip)
{
    image_ = &image;
    clip_ = clip;
    pins_.clear();
}

void MKPinPainter::paint(unsigned char* pixels, int stride)
{
    if (pins_.empty())
        return;
    // The same pins at the same places as last time show the same strokes: a picture drawn again
    // unmoved (under a callout that opens, say) only paints them.
    const bool same = image_ == strokesImage_ && stride == strokesStride_ && clip_.left == strokesClip_.left
        && clip_.top == strokesClip_.top && clip_.right == strokesClip_.right && clip_.bottom == strokesClip_.bottom
        && pins_.size() == strokesPins_.size()
        && std::memcmp(pins_.data(), strokesPins_.data(), pins_.size() * sizeof(Place)) == 0;
    if (!same) {
        findStrokes(stride / 4);
        strokesImage_ = image_;
        strokesStride_ = stride;
        strokesClip_ = clip_;
        strokesPins_.swap(pins_);
    }
    paintStrokes(reinterpret_cast<uint32_t*>(pixels));
}

void MKPinPainter::findStrokes(int pixelsPerRow)
{
    const MKPinImage& image = *image_;
    const int width = image.width_, height = image.height_;
    const int cellWidth = MKPinImage::cellWidth, cellHeight = image.cellHeight_;
    const int clipWidth = clip_.right - clip_.left, clipHeight = clip_.bottom - clip_.top;

    // The bits start a pin's size left of and above the clip and reach as far past it: they hold
    // the image of every pin added and the pixel its needle stands on (at most one past the
    // image's right and bottom edges).
    const int left = clip_.left - width, top = clip_.top - height;
    const int bitsWidth = clipWidth + 2 * width + 1, bitsHeight = clipHeight + 2 * height + 1;
    standing_.reset(bitsWidth, bitsHeight);
    covered_.reset(bitsWidth, bitsHeight);
    covered_.setOutside(width, height, width + clipWidth, height + clipHeight);
    coveredCells_.reset(bitsHeight / cellHeight + 2, bitsWidth / cellWidth + 2);
    coveredCells_.setOutside(height / cellHeight, width / cellWidth, dividedUp(height + clipHeight, cellHeight),
        dividedUp(width + clipWidth, cellWidth));

    // Front to back: the drawing order backwards.
    const uint64_t* touchedPixels = image.touchedPixels_.data();
    const uint64_t* opaquePixels = image.opaquePixels_.data();
    const ptrdiff_t rowWords = covered_.rowWords(), cellRowWords = coveredCells_.rowWords();
    size_t count = 0;
    for (size_t k = pins_.size(); k-- > 0;) {
        const int x = pins_[k].x - left, y = pins_[k].y - top; // in the bits
        uint64_t* standing = standing_.word(x + image.tipX_, y + image.tipY_);
        const int tipBit = (x + image.tipX_) & 63;
        if (bitsAt(standing, tipBit) & 1)
            continue; // a pin in front stands on the same device pixel
        setBitsAt(standing, tipBit, 1);

        // The cells first, a column at a time: the rows of cells where the pin touches a cell
        // that is not covered. The cells it fills are covered from now on, and so are their
        // pixels below (they lie in those rows).
        const MKPinImage::Cells& footprint = image.cells(x % cellWidth, y % cellHeight);
        const int firstRow = y / cellHeight, rowBit = firstRow & 63;
        uint64_t* cells = coveredCells_.word(firstRow, x / cellWidth);
        uint64_t rows = 0;
        for (size_t c = 0; c < footprint.touched.size(); ++c, cells += cellRowWords) {
            rows |= footprint.touched[c] & ~bitsAt(cells, rowBit);
            setBitsAt(cells, rowBit, footprint.opaque[c]);
        }

        // Then the rows of the image in those rows of cells: each shows the pixels it paints that
        // no pin in front covers, and covers those it paints opaque.
        if (count + static_cast<size_t>(height) > strokes_.size())
            strokes_.resize(2 * strokes_.size() + static_cast<size_t>(height));
        Stroke* strokes = strokes_.data();
        uint64_t* pixels = covered_.word(x, y);
        const int bit = x & 63, destination = (top + y) * pixelsPerRow + left + x;
        for (; rows; rows &= rows - 1) {
            const int first = std::countr_zero(rows) * cellHeight - y % cellHeight;
            for (int row = std::max(first, 0); row < std::min(first + cellHeight, height); ++row) {
                uint64_t* words = pixels + row * rowWords;
                const uint64_t shows = touchedPixels[row] & ~bitsAt(words, bit);
                // Written always, counted only when something shows: cheaper than a branch.
                strokes[count] = { shows, destination + row * pixelsPerRow, static_cast<uint32_t>(row * width) };
                count += shows != 0;
                setBitsAt(words, bit, opaquePixels[row]);
            }
        }
    }
    strokeCount_ = count;
}

void MKPinPainter::paintStrokes(uint32_t* target) const
{
    // Back to front: the drawing order. A stroke's pixels come in runs, mostly one.
    const uint32_t* source = image_->pixels_.data();
    for (size_t n = strokeCount_; n-- > 0;) {
        const Stroke& stroke = strokes_[n];
        for (uint64_t rest = stroke.pixels; rest;) {
            const int start = std::countr_zero(rest);
            const int length = std::countr_one(rest >> start);
            rest &= ~lowBits(start + length);
            const uint32_t* from = source + (stroke.source + static_cast<uint32_t>(start));
            uint32_t* to = target + (stroke.destination + start);
            int i = 0;
            for (; i + 4 <= length; i += 4)
                store(to + i, over(load(from + i), load(to + i)));
            for (; i < length; ++i)
                to[i] = over(from[i], to[i]);
        }
    }
}
