#include "UIKit/UIImageDecoder.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace {

// ---- The EXIF orientation ----

// A bounded reader over one slice of bytes: every read is checked against the slice, and a read
// that does not fit gives none.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data, bool bigEndian = true)
        : data_(data)
        , bigEndian_(bigEndian)
    {
    }

    size_t size() const { return data_.size(); }
    void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }

    std::optional<uint16_t> u16(uint64_t offset) const
    {
        if (offset > data_.size() || data_.size() - offset < 2)
            return std::nullopt;
        const uint8_t a = data_[offset], b = data_[offset + 1];
        return bigEndian_ ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
    }

    std::optional<uint32_t> u32(uint64_t offset) const
    {
        const auto first = u16(offset), second = u16(offset + 2);
        if (!first || !second)
            return std::nullopt;
        return bigEndian_ ? uint32_t { *first } << 16 | *second : uint32_t { *second } << 16 | *first;
    }

    std::span<const uint8_t> slice(uint64_t offset, uint64_t count) const
    {
        if (offset > data_.size() || data_.size() - offset < count)
            return {};
        return data_.subspan(offset, count);
    }

private:
    std::span<const uint8_t> data_;
    bool bigEndian_;
};

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kShortType = 3;

// TIFF 6.0, header and first image directory: "II" or "MM", 42, the directory's offset; then a
// count of 12-byte entries (tag, type, count, value). Orientation is one SHORT, stored in the
// first two bytes of the entry's value field.
std::optional<int> orientationInTiff(std::span<const uint8_t> tiff)
{
    Bytes bytes(tiff);
    const auto order = bytes.u16(0);
    if (order != 0x4949 && order != 0x4D4D)
        return std::nullopt;
    bytes.setBigEndian(order == 0x4D4D);
    const auto magic = bytes.u16(2);
    const auto directory = bytes.u32(4);
    if (magic != 42 || !directory)
        return std::nullopt;
    const auto count = bytes.u16(*directory);
    if (!count)
        return std::nullopt;
    for (uint64_t i = 0; i < *count; ++i) {
        const uint64_t entry = uint64_t { *directory } + 2 + 12 * i;
        const auto tag = bytes.u16(entry);
        if (!tag)
            return std::nullopt; // the directory runs past the block
        if (*tag != kOrientationTag)
            continue;
        const auto type = bytes.u16(entry + 2);
        const auto values = bytes.u32(entry + 4);
        const auto value = bytes.u16(entry + 8);
        if (type != kShortType || !values || *values < 1 || !value || *value < 1 || *value > 8)
            return std::nullopt;
        return static_cast<int>(*value);
    }
    return std::nullopt;
}

// ITU-T T.81 markers from the start of image up to the start of scan: each segment is FF, a
// marker byte and a big-endian length that counts itself. The first APP1 that begins with
// "Exif\0\0" holds the TIFF block.
std::optional<int> orientationInJpeg(std::span<const uint8_t> jpeg)
{
    const Bytes bytes(jpeg);
    if (bytes.u16(0) != 0xFFD8)
        return std::nullopt;
    uint64_t offset = 2;
    for (;;) {
        const auto marker = bytes.u16(offset);
        if (!marker || (*marker >> 8) != 0xFF)
            return std::nullopt;
        const uint8_t kind = *marker & 0xFF;
        if (kind == 0xFF) { // a fill byte before the marker
            ++offset;
            continue;
        }
        if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) { // markers without a length
            offset += 2;
            continue;
        }
        if (kind == 0xDA || kind == 0xD9)
            return std::nullopt; // the scan (or the end) comes before any EXIF block
        const auto length = bytes.u16(offset + 2);
        if (!length || *length < 2)
            return std::nullopt;
        const auto payload = bytes.slice(offset + 4, *length - 2u);
        if (payload.size() != *length - 2u)
            return std::nullopt;
        if (kind == 0xE1 && payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
            return orientationInTiff(payload.subspan(6));
        offset += 2u + *length;
    }
}

bool turnsAQuarter(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// ---- Decoding ----

// A decompressor of its own for every decode: libjpeg keeps the tables of one image for the
// next (for abbreviated streams), so a shared handle would decode an image that lacks its tables
// with another's instead of refusing it. Making one costs far less than decoding.
struct Decompressor {
    tjhandle handle = tjInitDecompress();
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// Cairo's ARGB32 is a native-endian 32-bit word, so its bytes in memory depend on the machine.
constexpr int kCairoPixelFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

// The largest size cairo takes for an image surface.
constexpr int kMaxSurfaceSide = 32767;

// The smallest factor, at most 1, whose scaled size reaches wanted in both directions (the sizes
// as stored, before turning upright); 1 when none below 1 does.
tjscalingfactor chooseScalingFactor(int width, int height, double wantedWidth, double wantedHeight)
{
    tjscalingfactor best { 1, 1 };
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    if (!factors)
        return best;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num <= 0 || factor.denom <= 0 || factor.num > factor.denom)
            continue;
        if (TJSCALED(width, factor) < wantedWidth || TJSCALED(height, factor) < wantedHeight)
            continue;
        if (static_cast<long long>(factor.num) * best.denom < static_cast<long long>(best.num) * factor.denom)
            best = factor;
    }
    return best;
}

// The source pixel shown at (x, y) of the upright picture, for a stored picture of width by
// height: EXIF orientation 2 mirrors, 3 turns half, 4 flips, 5 transposes, 6 turns a quarter
// clockwise, 7 transverses, 8 turns a quarter anticlockwise.
inline void sourcePixel(int orientation, int width, int height, int x, int y, int& sx, int& sy)
{
    switch (orientation) {
    case 2:
        sx = width - 1 - x, sy = y;
        break;
    case 3:
        sx = width - 1 - x, sy = height - 1 - y;
        break;
    case 4:
        sx = x, sy = height - 1 - y;
        break;
    case 5:
        sx = y, sy = x;
        break;
    case 6:
        sx = y, sy = height - 1 - x;
        break;
    case 7:
        sx = width - 1 - y, sy = height - 1 - x;
        break;
    case 8:
        sx = width - 1 - y, sy = x;
        break;
    default:
        sx = x, sy = y;
        break;
    }
}

std::shared_ptr<CGImage> decode(const UIImage& image, std::optional<CGSize> wanted)
{
    const auto& data = image.data();
    const Decompressor decompressor;
    const tjhandle handle = decompressor.handle;
    if (!data || !handle)
        return nullptr;
    const std::span<const uint8_t> jpeg = data->bytes();
    if (jpeg.empty() || jpeg.size() > std::numeric_limits<unsigned long>::max())
        return nullptr;
    const auto size = static_cast<unsigned long>(jpeg.size());

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, jpeg.data(), size, &width, &height, &subsampling, &colorspace) != 0
        && tjGetErrorCode(handle) != TJERR_WARNING)
        return nullptr;
    if (width <= 0 || height <= 0)
        return nullptr;

    const int orientation = orientationInJpeg(jpeg).value_or(1);
    const bool quarter = turnsAQuarter(orientation);
    tjscalingfactor factor { 1, 1 };
    if (wanted) {
        // The wanted size is upright; the factor is chosen on the stored picture.
        const double wantedWidth = quarter ? wanted->height : wanted->width;
        const double wantedHeight = quarter ? wanted->width : wanted->height;
        factor = chooseScalingFactor(width, height, wantedWidth, wantedHeight);
    }
    const int scaledWidth = TJSCALED(width, factor);
    const int scaledHeight = TJSCALED(height, factor);
    if (scaledWidth <= 0 || scaledHeight <= 0 || scaledWidth > kMaxSurfaceSide || scaledHeight > kMaxSurfaceSide)
        return nullptr;

    const int uprightWidth = quarter ? scaledHeight : scaledWidth;
    const int uprightHeight = quarter ? scaledWidth : scaledHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, uprightWidth, uprightHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto result = std::make_shared<CGImage>(surface);
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    // A picture stored upright decodes straight into the surface; any other goes through a buffer
    // and is turned while copied. The alpha byte comes out opaque, so the pixels are premultiplied
    // as cairo wants them.
    std::vector<uint32_t> stored;
    unsigned char* target = pixels;
    int pitch = stride;
    if (orientation != 1) {
        stored.resize(static_cast<size_t>(scaledWidth) * static_cast<size_t>(scaledHeight));
        target = reinterpret_cast<unsigned char*>(stored.data());
        pitch = scaledWidth * 4;
    }
    if (tjDecompress2(handle, jpeg.data(), size, target, scaledWidth, pitch, scaledHeight, kCairoPixelFormat, 0) != 0
        && tjGetErrorCode(handle) != TJERR_WARNING)
        return nullptr;

    if (orientation != 1) {
        for (int y = 0; y < uprightHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < uprightWidth; ++x) {
                int sx = 0, sy = 0;
                sourcePixel(orientation, scaledWidth, scaledHeight, x, y, sx, sy);
                row[x] = stored[static_cast<size_t>(sy) * static_cast<size_t>(scaledWidth) + static_cast<size_t>(sx)];
            }
        }
    }
    cairo_surface_mark_dirty(surface);
    return result;
}

} // namespace

std::shared_ptr<CGImage> UIImageDecodeForPixelSize(const UIImage& image, CGSize devicePixels)
{
    return decode(image, devicePixels);
}

std::shared_ptr<CGImage> UIImageDecode(const UIImage& image)
{
    return decode(image, std::nullopt);
}

int UIImageOrientation(const UIImage& image)
{
    if (!image.data())
        return 1;
    return orientationInJpeg(image.data()->bytes()).value_or(1);
}

int UIImageJpegOrientation(std::span<const uint8_t> jpeg)
{
    return orientationInJpeg(jpeg).value_or(1);
}

bool UIImageTurnsAQuarter(int orientation)
{
    return turnsAQuarter(orientation);
}
