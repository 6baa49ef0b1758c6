// Decoding a UIImage's JPEG data for drawing: the reduced size chosen for the size wanted, the
// EXIF orientation, and data that cannot be decoded.

#include "UIKit/UIImageDecoder.h"
#include "photowriter/PhotoWriter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using photowriter::Directory;
using photowriter::ExifBuilder;
using photowriter::Pixels;

namespace {

std::shared_ptr<UIImage> imageOf(const std::vector<uint8_t>& bytes)
{
    return UIImage::initWithData(NSData::dataWithBytes(bytes));
}

struct Rgb {
    int red, green, blue;
};

// A grey picture with its stored top-left quarter red, so that where the red lands after turning
// tells the orientation that was applied.
Pixels markedPicture(int width, int height)
{
    Pixels pixels { width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 3), 128) };
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* pixel = &pixels.rgb[static_cast<size_t>((y * width + x) * 3)];
            pixel[0] = 230, pixel[1] = 20, pixel[2] = 20;
        }
    return pixels;
}

std::vector<uint8_t> jpegWithOrientation(const Pixels& pixels, std::optional<uint16_t> orientation,
    photowriter::ByteOrder order = photowriter::ByteOrder::Intel)
{
    if (!orientation)
        return photowriter::encodeJpeg(pixels, 90);
    ExifBuilder exif(order);
    exif.dateTime("2009:06:14 12:00:00").shorts(Directory::Image, 274, { *orientation });
    return photowriter::encodeJpeg(pixels, 90, { { 0xE1, exif.app1() } });
}

Rgb pixelAt(const CGImage& image, int x, int y)
{
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    const int stride = cairo_image_surface_get_stride(image.surface());
    const uint32_t argb = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
    return { static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF), static_cast<int>(argb & 0xFF) };
}

// The JPEG without the segments of one marker, up to the start of scan.
std::vector<uint8_t> withoutSegments(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t offset = 2;
    while (offset + 4 <= jpeg.size() && jpeg[offset + 1] != 0xDA) {
        const size_t length = size_t { jpeg[offset + 2] } << 8 | jpeg[offset + 3];
        if (jpeg[offset + 1] != marker)
            out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(offset),
                jpeg.begin() + static_cast<ptrdiff_t>(offset + 2 + length));
        offset += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(offset), jpeg.end());
    return out;
}

bool isRed(Rgb colour)
{
    return colour.red > 180 && colour.green < 80 && colour.blue < 80;
}

} // namespace

TEST(ImageDecoder, ChoosesTheSmallestReducedSizeThatCoversTheWantedPixels)
{
    const auto image = imageOf(photowriter::encodeJpeg(photowriter::testPattern(1600, 1200, 3), 80));
    ASSERT_TRUE(image);

    struct Case {
        CGSize wanted;
        int width, height;
    };
    const Case cases[] = {
        { { 200, 150 }, 200, 150 }, // exactly 1/8
        { { 201, 150 }, 400, 300 }, // one pixel more in one direction: 2/8
        { { 200, 151 }, 400, 300 }, { { 640, 480 }, 800, 600 }, // a page at scale 2: 4/8 (3/8 gives only 600 by 450)
        { { 1400, 100 }, 1400, 1050 }, // 7/8 for the width alone
        { { 1600, 1200 }, 1600, 1200 }, // the full size
        { { 4000, 3000 }, 1600, 1200 }, // never enlarged
        { { 0, 0 }, 200, 150 }, // nothing wanted: the smallest
    };
    for (const Case& c : cases) {
        const auto pixels = UIImageDecodeForPixelSize(*image, c.wanted);
        ASSERT_TRUE(pixels) << c.wanted.width << "x" << c.wanted.height;
        EXPECT_EQ(pixels->width(), c.width) << c.wanted.width << "x" << c.wanted.height;
        EXPECT_EQ(pixels->height(), c.height) << c.wanted.width << "x" << c.wanted.height;
    }
    const auto full = UIImageDecode(*image);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 1600);
    EXPECT_EQ(full->height(), 1200);
}

TEST(ImageDecoder, TurnsThePictureUprightByItsExifOrientation)
{
    // Stored 64 by 32 with the red quarter at the top left. Where the red quarter is shown:
    struct Case {
        std::optional<uint16_t> orientation;
        photowriter::ByteOrder order;
        int width, height;
        int redX, redY; // a point inside the red quarter of the upright picture
        int expectedOrientation;
    };
    using photowriter::ByteOrder;
    const Case cases[] = {
        { std::nullopt, ByteOrder::Intel, 64, 32, 8, 8, 1 },
        { 1, ByteOrder::Intel, 64, 32, 8, 8, 1 },
        { 2, ByteOrder::Intel, 64, 32, 56, 8, 2 }, // mirrored: top right
        { 3, ByteOrder::Motorola, 64, 32, 56, 24, 3 }, // half a turn: bottom right
        { 4, ByteOrder::Intel, 64, 32, 8, 24, 4 }, // flipped: bottom left
        { 5, ByteOrder::Intel, 32, 64, 8, 8, 5 }, // transposed: top left, upright
        { 6, ByteOrder::Motorola, 32, 64, 24, 8, 6 }, // a quarter clockwise: top right
        { 7, ByteOrder::Intel, 32, 64, 24, 56, 7 }, // transversed: bottom right
        { 8, ByteOrder::Intel, 32, 64, 8, 56, 8 }, // a quarter anticlockwise: bottom left
        { 9, ByteOrder::Intel, 64, 32, 8, 8, 1 }, // not an orientation: as stored
        { 0, ByteOrder::Intel, 64, 32, 8, 8, 1 },
    };
    for (const Case& c : cases) {
        const int label = c.orientation.value_or(-1);
        const auto image = imageOf(jpegWithOrientation(markedPicture(64, 32), c.orientation, c.order));
        ASSERT_TRUE(image) << label;
        EXPECT_EQ(UIImageOrientation(*image), c.expectedOrientation) << label;
        EXPECT_EQ(image->size(), CGSizeMake(static_cast<CGFloat>(c.width), static_cast<CGFloat>(c.height)))
            << label;
        const auto pixels = UIImageDecode(*image);
        ASSERT_TRUE(pixels) << label;
        ASSERT_EQ(pixels->width(), c.width) << label;
        ASSERT_EQ(pixels->height(), c.height) << label;
        EXPECT_TRUE(isRed(pixelAt(*pixels, c.redX, c.redY))) << label;
        // The point opposite the red one is grey.
        EXPECT_FALSE(isRed(pixelAt(*pixels, c.width - 1 - c.redX, c.height - 1 - c.redY))) << label;
    }
}

TEST(ImageDecoder, ReducedSizeIsChosenOnTheUprightPicture)
{
    // Stored 1600 by 1200, shown 1200 by 1600: covering 300 by 400 upright needs only 1/4.
    const auto image = imageOf(jpegWithOrientation(photowriter::testPattern(1600, 1200, 5), 6));
    ASSERT_TRUE(image);
    const auto pixels = UIImageDecodeForPixelSize(*image, CGSizeMake(300, 400));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 300);
    EXPECT_EQ(pixels->height(), 400);
}

TEST(ImageDecoder, DamagedDataGivesWhatCanBeDecodedAndBrokenDataNothing)
{
    auto bytes = photowriter::encodeJpeg(photowriter::testPattern(320, 240, 9), 80);

    // Cut in the middle of the scan: libjpeg-turbo warns and fills the rest; the picture is kept.
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2));
    const auto cut = imageOf(truncated);
    ASSERT_TRUE(cut);
    const auto partial = UIImageDecode(*cut);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->width(), 320);

    // Without its quantisation tables the header still reads, but the scan cannot be decoded.
    const auto noTables = imageOf(withoutSegments(bytes, 0xDB));
    ASSERT_TRUE(noTables) << "the size is still known";
    EXPECT_FALSE(UIImageDecode(*noTables));
    EXPECT_FALSE(UIImageDecodeForPixelSize(*noTables, CGSizeMake(40, 30)));

    // An EXIF block that claims more than it holds costs the orientation, not the picture.
    ExifBuilder exif;
    exif.entry(Directory::Image, { 274, 3, 1, { 6, 0, 0, 0 } });
    auto app1 = exif.app1();
    ASSERT_EQ(app1.size(), 6u + 8 + 2 + 12 + 4);
    app1.resize(6 + 8 + 2 + 4); // "Exif", the header, the count and the entry's tag and type only
    const auto shortExif = imageOf(photowriter::encodeJpeg(markedPicture(64, 32), 90, { { 0xE1, app1 } }));
    ASSERT_TRUE(shortExif);
    EXPECT_EQ(UIImageOrientation(*shortExif), 1);
    const auto pixels = UIImageDecode(*shortExif);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 64);
}
