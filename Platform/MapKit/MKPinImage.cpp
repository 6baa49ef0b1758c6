#include "MapKit/MKPinImage.h"

#include "MapKit/MKAnnotationView.h"

#include <cairo.h>

#include <algorithm>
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
    rows_.resize(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        uint32_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        std::memcpy(row, data + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width_) * 4);
        auto& runs = rows_[static_cast<size_t>(y)];
        for (int x = 0; x < width_; ++x) {
            const uint32_t alpha = row[x] >> 24;
            if (alpha == 0)
                continue;
            const bool opaque = alpha == 255;
            if (!runs.empty() && runs.back().end == x && runs.back().opaque == opaque)
                runs.back().end = x + 1;
            else
                runs.push_back({ x, x + 1, opaque });
        }
    }

    // The footprints on the cell grid, for each position of the top left inside a cell.
    if (width_ + cellSize > 64 * cellSize || height_ + cellSize > 64 * cellSize)
        return;
    for (int phaseY = 0; phaseY < cellSize; ++phaseY) {
        for (int phaseX = 0; phaseX < cellSize; ++phaseX) {
            Cells footprint;
            const int columns = (phaseX + width_ + cellSize - 1) / cellSize;
            const int rows = (phaseY + height_ + cellSize - 1) / cellSize;
            footprint.touched.assign(static_cast<size_t>(rows), 0);
            footprint.opaque.assign(static_cast<size_t>(rows), 0);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    bool touched = false, opaque = true;
                    for (int dy = 0; dy < cellSize; ++dy) {
                        for (int dx = 0; dx < cellSize; ++dx) {
                            const int x = column * cellSize + dx - phaseX, y = row * cellSize + dy - phaseY;
                            const uint32_t alpha = x >= 0 && y >= 0 && x < width_ && y < height_
                                ? pixels_[static_cast<size_t>(y * width_ + x)] >> 24
                                : 0;
                            touched |= alpha != 0;
                            opaque &= alpha == 255;
                        }
                    }
                    if (touched)
                        footprint.touched[static_cast<size_t>(row)] |= uint64_t { 1 } << column;
                    if (opaque)
                        footprint.opaque[static_cast<size_t>(row)] |= uint64_t { 1 } << column;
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

namespace {

// Premultiplied "over": the source plus the destination scaled by what the source leaves.
inline uint32_t over(uint32_t source, uint32_t destination)
{
    const uint32_t left = 255 - (source >> 24);
    uint32_t rb = (destination & 0x00FF00FFu) * left + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((destination >> 8) & 0x00FF00FFu) * left + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return source + (rb | ag);
}

} // namespace

void MKPinImage::paint(
    unsigned char* pixels, int stride, const Clip& clip, int x, int y, int firstRow, int endRow) const
{
    const int top = std::max({ 0, clip.top - y, firstRow }), bottom = std::min({ height_, clip.bottom - y, endRow });
    const int left = std::max(0, clip.left - x), right = std::min(width_, clip.right - x);
    for (int row = top; row < bottom; ++row) {
        const uint32_t* source = pixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
        auto* destination = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y + row) * stride) + x;
        for (const Run& run : rows_[static_cast<size_t>(row)]) {
            const int from = std::max(run.start, left), to = std::min(run.end, right);
            if (from >= to)
                continue;
            if (run.opaque) {
                std::memcpy(destination + from, source + from, static_cast<size_t>(to - from) * 4);
                continue;
            }
            for (int i = from; i < to; ++i)
                destination[i] = over(source[i], destination[i]);
        }
    }
}
