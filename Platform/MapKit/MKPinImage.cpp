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
        Row& span = rows_[static_cast<size_t>(y)];
        span = {width_, 0};
        for (int x = 0; x < width_; ++x) {
            if (row[x] >> 24) {
                span.first = std::min(span.first, x);
                span.end = x + 1;
            }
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
    const uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    const uint32_t left = 255 - alpha;
    uint32_t rb = (destination & 0x00FF00FFu) * left + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((destination >> 8) & 0x00FF00FFu) * left + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return source + (rb | ag);
}

} // namespace

void MKPinImage::paint(unsigned char* pixels, int stride, const Clip& clip, int x, int y) const
{
    const int top = std::max(0, clip.top - y), bottom = std::min(height_, clip.bottom - y);
    const int left = std::max(0, clip.left - x), right = std::min(width_, clip.right - x);
    for (int row = top; row < bottom; ++row) {
        const Row& span = rows_[static_cast<size_t>(row)];
        const int from = std::max(span.first, left), to = std::min(span.end, right);
        if (from >= to)
            continue;
        const uint32_t* source = pixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
        auto* destination = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y + row) * stride) + x;
        for (int i = from; i < to; ++i) {
            const uint32_t s = source[i];
            if (s >> 24)
                destination[i] = over(s, destination[i]);
        }
    }
}
