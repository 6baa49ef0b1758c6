// ctest-labels: unit
// The EXIF metadata reader: finding the EXIF block among a JPEG's segments, reading the TIFF
// directories in both byte orders, the lookups, and the malformed files it must answer with
// absent values.

#include "Exif/ExifCursor.h"
#include "Exif/ExifDebug.h"
#include "Exif/ExifReader.h"
#include "Foundation/NSData.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

using photowriter::ByteOrder;
using photowriter::Directory;
using photowriter::ExifBuilder;
using photowriter::JpegStream;
using photowriter::Rational;
using photowriter::TiffType;

// -------------------------------------------------------------------------------------------------
// Allocation watch: the reader must never allocate more than the EXIF segment, whatever a count in
// the file says. Every operator new in this program goes through here. Kept out of line, so the
// compiler never pairs an inlined free with a new-expression.
// -------------------------------------------------------------------------------------------------

namespace {
std::atomic<bool> watchingAllocations { false };
// A running maximum that nothing lowers by itself: a test stores 0 here before it raises the flag,
// or an earlier scan's size would be reported as its own.
std::atomic<size_t> largestAllocation { 0 };
} // namespace

__attribute__((noinline)) void* operator new(size_t size)
{
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        // compare_exchange_weak can fail because another thread stored first, or spuriously. A
        // failure loads the present maximum into largest, so the loop goes on only while size
        // still exceeds it: if 500 was stored meanwhile, a size of 300 stops there.
        size_t largest = largestAllocation.load(std::memory_order_relaxed);
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) { }
    }
    // malloc(0) may return null, which would be taken for a lack of memory, while operator new has
    // to give a non-null pointer even for size 0; asking for 1 byte settles it.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The replaced operator new hands out malloc blocks, so both forms of delete have to be replaced
// with it and end in free.
__attribute__((noinline)) void operator delete(void* block) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace {

// -------------------------------------------------------------------------------------------------
// Fixtures
// -------------------------------------------------------------------------------------------------

constexpr int32_t kDateTime = 306;
constexpr int32_t kLatitudeRef = 1;
constexpr int32_t kLatitude = 2;
constexpr int32_t kLongitudeRef = 3;
constexpr int32_t kLongitude = 4;
constexpr int32_t kDateTimeOriginal = 36867;

// The stored text is 20 bytes, 19 characters and a NUL. The NUL is added as a character because a
// string built from a literal ends before the literal's own NUL, and the reader returns text with
// the NUL still in it.
const std::string kDate = std::string("2009:06:14 12:34:56") + '\0';

std::string withNul(const char* text)
{
    return std::string(text) + '\0';
}

// The TIFF block begins after these 6 bytes, and the offsets inside it count from there: offset 8
// in the block is byte 14 of the payload.
std::vector<uint8_t> exifPayload(const std::vector<uint8_t>& tiff)
{
    std::vector<uint8_t> payload = { 'E', 'x', 'i', 'f', 0, 0 };
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

/// The smallest JPEG stream that carries the TIFF block: SOI, APP1, SOS, EOI.
std::vector<uint8_t> jpegWithTiff(const std::vector<uint8_t>& tiff)
{
    return JpegStream().soi().app1(exifPayload(tiff)).sos().eoi().bytes();
}

// The metadata is returned by value, so it outlives the reader. scanTiff passes a temporary JPEG
// that is gone before a test looks up a tag, so these tests also need ExifMetadata not to point
// into the scanned bytes.
ExifMetadata scan(const std::vector<uint8_t>& jpeg)
{
    ExifReader reader;
    reader.scanJpegBytes(jpeg);
    return reader.metadata();
}

ExifMetadata scanTiff(const std::vector<uint8_t>& tiff)
{
    return scan(jpegWithTiff(tiff));
}

/// A photo's worth of EXIF: the date in the first image directory, both GPS positions, and the
/// original date in the EXIF directory.
ExifBuilder photoExif(ByteOrder order = ByteOrder::Intel)
{
    // The positions are degrees, minutes and hundredths of a second: 48 + 51/60 + 30.24/3600 is
    // 48.8584 north, and 2 + 17/60 + 40.20/3600 is 2.2945 west. expectPhotoValues has the same
    // numbers, so the two must change together.
    ExifBuilder exif(order);
    exif.dateTime("2009:06:14 12:34:56")
        .ascii(Directory::Exif, kDateTimeOriginal, withNul("2009:06:14 12:34:50"))
        .gpsLatitude("N", { 48, 1 }, { 51, 1 }, { 3024, 100 })
        .gpsLongitude("W", { 2, 1 }, { 17, 1 }, { 4020, 100 });
    return exif;
}

ExifGpsValue gps(int32_t d, int32_t dd, int32_t m, int32_t md, int32_t s, int32_t sd)
{
    return { { d, dd }, { m, md }, { s, sd } };
}

// Two absent values are equal; an absent and a present one are not. Fractions are compared part by
// part, not by their quotient, so 3024/100 and 756/25 differ: the reader must hand back the words
// as stored.
bool sameGps(const std::optional<ExifGpsValue>& a, const std::optional<ExifGpsValue>& b)
{
    if (!a || !b)
        return !a && !b;
    auto same = [](const ExifFraction& x, const ExifFraction& y) {
        return x.numerator == y.numerator && x.denominator == y.denominator;
    };
    return same(a->degrees, b->degrees) && same(a->minutes, b->minutes) && same(a->seconds, b->seconds);
}

std::string describe(const std::optional<ExifGpsValue>& value)
{
    if (!value)
        return "absent";
    char text[128];
    std::snprintf(text, sizeof text, "%d/%d %d/%d %d/%d", value->degrees.numerator, value->degrees.denominator,
        value->minutes.numerator, value->minutes.denominator, value->seconds.numerator, value->seconds.denominator);
    return text;
}

/// Whether everything a full photo's EXIF holds reads back.
void expectPhotoValues(const ExifMetadata& metadata)
{
    EXPECT_EQ(metadata.textForTag(kDateTime), kDate);
    EXPECT_EQ(metadata.textForTag(kLatitudeRef), withNul("N"));
    EXPECT_EQ(metadata.textForTag(kLongitudeRef), withNul("W"));
    EXPECT_PRED2(sameGps, metadata.gpsValueForTag(kLatitude), gps(48, 1, 51, 1, 3024, 100));
    EXPECT_PRED2(sameGps, metadata.gpsValueForTag(kLongitude), gps(2, 1, 17, 1, 4020, 100));
}

void expectNothing(const ExifMetadata& metadata)
{
    for (int32_t tag : { kDateTime, kLatitudeRef, kLongitudeRef, kDateTimeOriginal })
        EXPECT_EQ(metadata.textForTag(tag), std::nullopt) << "tag " << tag;
    for (int32_t tag : { kLatitude, kLongitude })
        EXPECT_EQ(describe(metadata.gpsValueForTag(tag)), "absent") << "tag " << tag;
}

/// A TIFF block written field by field, for the shapes no builder should make.
struct RawTiff {
    ByteOrder order;
    // Each method appends here, so an offset handed to header() or entry() must be worked out
    // beforehand: 8 bytes of header, then 2 for a directory's count, 12 per entry and 4 for the
    // next offset. With one entry at offset 8, the following directory lands at 26.
    std::vector<uint8_t> bytes;

    explicit RawTiff(ByteOrder order = ByteOrder::Intel)
        : order(order)
    {
    }
    RawTiff& header(uint32_t firstDirectory)
    {
        if (order == ByteOrder::Intel)
            raw({ 'I', 'I' });
        else
            raw({ 'M', 'M' });
        return u16(42).u32(firstDirectory);
    }
    RawTiff& u16(uint16_t value) { return raw(photowriter::encode16(order, { value })); }
    RawTiff& u32(uint32_t value) { return raw(photowriter::encode32(order, { value })); }
    // Writes 12 bytes. The last field goes out as one 32-bit word in the block's byte order, which
    // suits offsets and LONG values; bytes that must keep their places belong in inlineEntry().
    RawTiff& entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset)
    {
        return u16(tag).u16(type).u32(count).u32(valueOrOffset);
    }
    /// An entry whose value field holds up to 4 bytes as they are.
    RawTiff& inlineEntry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value)
    {
        // Padding with zeros, or cutting, to 4 bytes keeps the entry at 12 bytes; otherwise what
        // follows would shift. The bytes are not swapped for the byte order.
        value.resize(4, 0);
        return u16(tag).u16(type).u32(count).raw(value);
    }
    RawTiff& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    RawTiff& text(const std::string& more) { return raw(std::vector<uint8_t>(more.begin(), more.end())); }
};

/// The builder's block with one more inline entry in the first image directory whose value is the
/// offset at which the given directory then lands (its offset does not depend on the value).
ExifBuilder withPointerTo(ExifBuilder exif, uint16_t tag, Directory target)
{
    // The extra entry pushes what lies behind it further on, so the offset is taken from a copy
    // that already holds the entry with a dummy value. Both entries hold one LONG, so the real
    // block is laid out like the probe. The target directory has to be in the builder already.
    ExifBuilder probe = exif;
    probe.longs(Directory::Image, tag, { 0 });
    const uint32_t offset = probe.directoryOffset(target).value();
    exif.longs(Directory::Image, tag, { offset });
    return exif;
}

// -------------------------------------------------------------------------------------------------
// The cursor
// -------------------------------------------------------------------------------------------------

TEST(ExifCursor, ReadsBothByteOrdersAndStopsAtTheEnd)
{
    const uint8_t data[] = { 0x12, 0x34, 0x56, 0x78, 0x9A };
    ExifCursor little(data, false);
    EXPECT_EQ(little.u16(), 0x3412);
    EXPECT_EQ(little.offset(), 2u);
    ExifCursor big(data, true);
    EXPECT_EQ(big.u32(), 0x12345678u);
    EXPECT_EQ(big.u8(), 0x9A);
    // 4 bytes and then 1 use up the 5 exactly: standing at the end is no failure, only reading
    // beyond it is.
    EXPECT_TRUE(big.ok());
    EXPECT_EQ(big.offset(), 5u);
}

TEST(ExifCursor, AFailedReadIsStickyAndNamesItsOffset)
{
    const uint8_t data[] = { 1, 2, 3 };
    ExifCursor cursor(data, false);
    cursor.skip(2);
    // One byte is left at offset 2 and the read needs two, so it gives 0 and marks the cursor
    // failed. The error offset is where the failed read began, not where the data ends.
    EXPECT_EQ(cursor.u16(), 0);
    EXPECT_FALSE(cursor.ok());
    EXPECT_EQ(cursor.errorOffset(), 2u);
    // Going back to a readable place does not clear the failure, so a caller may do a run of reads
    // and test ok() once at the end.
    cursor.seek(0);
    EXPECT_EQ(cursor.u8(), 0) << "a failed cursor stays failed";
    EXPECT_TRUE(cursor.bytes(1).empty());
}

TEST(ExifCursor, RangesNearTheTopOfSixtyFourBitsDoNotWrap)
{
    const uint8_t data[16] = {};
    ExifCursor cursor(data, false);
    EXPECT_TRUE(cursor.contains(16, 0));
    EXPECT_FALSE(cursor.contains(8, std::numeric_limits<uint64_t>::max() - 4));
    EXPECT_FALSE(cursor.contains(std::numeric_limits<uint64_t>::max(), 2));
    cursor.seek(17);
    EXPECT_FALSE(cursor.ok());
}

// -------------------------------------------------------------------------------------------------
// Photos as the writer makes them
// -------------------------------------------------------------------------------------------------

class ExifReaderByteOrder : public testing::TestWithParam<ByteOrder> { };

TEST_P(ExifReaderByteOrder, ReadsARealJpegsDateAndGpsValues)
{
    const std::vector<uint8_t> jpeg
        = photowriter::encodeJpeg(photowriter::testPattern(64, 48, 3), 80, { { 0xE1, photoExif(GetParam()).app1() } });
    const ExifMetadata metadata = scan(jpeg);
    expectPhotoValues(metadata);
    EXPECT_EQ(metadata.textForTag(kDateTimeOriginal), withNul("2009:06:14 12:34:50"));
}

TEST_P(ExifReaderByteOrder, ReadsACameraPhotoWithThumbnailAndMakerNoteFromAFile)
{
    photowriter::CameraPhoto photo;
    photo.width = 640;
    photo.height = 480;
    photo.latitude = -33.8568;
    photo.longitude = 151.2153;
    photo.order = GetParam();
    char path[] = "/tmp/orvelo-exif-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    photowriter::writeFile(path, photowriter::cameraPhoto(photo));
    const std::shared_ptr<NSData> data = NSData::dataWithContentsOfFile(path);
    // Stands before the ASSERT, because a failing ASSERT returns from the test and would leave the
    // file behind in /tmp.
    unlink(path);
    ASSERT_TRUE(data);

    ExifReader reader;
    reader.scanJpegData(*data);
    const ExifMetadata& metadata = reader.metadata();
    EXPECT_EQ(metadata.textForTag(kDateTime), withNul("2009:06:14 12:00:00"));
    EXPECT_EQ(metadata.textForTag(kLatitudeRef), withNul("S"));
    EXPECT_EQ(metadata.textForTag(kLongitudeRef), withNul("E"));
    // The writer stores whole degrees, whole minutes and seconds in hundredths.
    const auto coordinate = [](const ExifGpsValue& v) {
        // The casts come before the division, as int32_t division would drop the hundredths: 2448
        // / 100 would give 24 instead of 24.48.
        return double(v.degrees.numerator) / v.degrees.denominator
            + double(v.minutes.numerator) / v.minutes.denominator / 60.0
            + double(v.seconds.numerator) / v.seconds.denominator / 3600.0;
    };
    const std::optional<ExifGpsValue> latitude = metadata.gpsValueForTag(kLatitude);
    const std::optional<ExifGpsValue> longitude = metadata.gpsValueForTag(kLongitude);
    ASSERT_TRUE(latitude && longitude);
    EXPECT_EQ(latitude->seconds.denominator, 100);
    // The sign of the latitude went into the reference S, so the value itself is positive.
    // Rounding to hundredths of a second is off by 0.005 seconds at most, within the 0.01 / 3600
    // degrees allowed.
    EXPECT_NEAR(coordinate(*latitude), 33.8568, 0.01 / 3600);
    EXPECT_NEAR(coordinate(*longitude), 151.2153, 0.01 / 3600);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExifReaderByteOrder, testing::Values(ByteOrder::Intel, ByteOrder::Motorola),
    [](const testing::TestParamInfo<ByteOrder>& info) {
        return info.param == ByteOrder::Intel ? std::string("Intel") : std::string("Motorola");
    });

TEST(ExifReader, WriterPositionsRoundToTheHundredthOfASecondWithoutSixtyCarries)
{
    struct Case {
        double latitude, longitude;
        ExifGpsValue expectedLatitude, expectedLongitude;
        const char* latitudeRef;
        const char* longitudeRef;
    };
    // 48.8584 leaves 51.504 minutes, so 51 whole minutes and 30.24 seconds. Negative zero is not
    // below zero and stays N. In the last case 59.999 seconds are 5999.9 hundredths, rounded to
    // 6000: those must be carried into the minute and from there into the degree, giving 11 0 0
    // and not 10 59 60.
    const Case cases[] = {
        { 48.8584, -2.2945, gps(48, 1, 51, 1, 3024, 100), gps(2, 1, 17, 1, 4020, 100), "N", "W" },
        { -0.0, 0.0, gps(0, 1, 0, 1, 0, 100), gps(0, 1, 0, 1, 0, 100), "N", "E" },
        // 59 minutes 59.999 seconds rounds up to the next whole degree.
        { 10.0 + 3599.999 / 3600, -(179.0 + 3599.999 / 3600), gps(11, 1, 0, 1, 0, 100), gps(180, 1, 0, 1, 0, 100), "N",
            "W" },
    };
    for (const Case& c : cases) {
        ExifBuilder exif;
        exif.gpsPosition(c.latitude, c.longitude);
        const ExifMetadata metadata = scanTiff(exif.tiff());
        EXPECT_EQ(describe(metadata.gpsValueForTag(kLatitude)), describe(c.expectedLatitude)) << c.latitude;
        EXPECT_EQ(describe(metadata.gpsValueForTag(kLongitude)), describe(c.expectedLongitude)) << c.longitude;
        EXPECT_EQ(metadata.textForTag(kLatitudeRef), withNul(c.latitudeRef));
        EXPECT_EQ(metadata.textForTag(kLongitudeRef), withNul(c.longitudeRef));
    }
}

TEST(ExifReader, IsEmptyBeforeAScanAndForgetsTheLastPhotoOnTheNext)
{
    // One reader is used throughout. The second photo has no EXIF block, so nothing in it
    // overwrites the first one's values: they vanish only if the scan itself clears them.
    ExifReader reader;
    expectNothing(reader.metadata());
    const std::vector<uint8_t> photo = jpegWithTiff(photoExif().tiff());
    reader.scanJpegBytes(photo);
    expectPhotoValues(reader.metadata());
    const std::vector<uint8_t> plain = photowriter::encodeJpeg(photowriter::testPattern(16, 16, 1));
    reader.scanJpegBytes(plain);
    expectNothing(reader.metadata());
}

// -------------------------------------------------------------------------------------------------
// Lookups
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderLookup, LooksInTheFirstImageDirectoryThenInTheTagsOwnDirectory)
{
    struct Case {
        const char* what;
        ExifBuilder exif;
        int32_t tag;
        std::optional<std::string> expected;
    };
    // The first image directory is searched first, then the GPS directory for tags up to 26, or
    // the EXIF directory for EXIF tags such as 36867. A tag of neither kind, such as 306 or 27,
    // has no second place to look, so its value in another directory stays absent. Among entries
    // with the same tag the first one wins.
    const Case cases[] = {
        { "a GPS tag in the first image directory wins over the GPS directory's",
            ExifBuilder().ascii(Directory::Image, 1, withNul("X")).ascii(Directory::Gps, 1, withNul("N")), 1,
            withNul("X") },
        { "a GPS tag only in the GPS directory", ExifBuilder().ascii(Directory::Gps, 3, withNul("E")), 3,
            withNul("E") },
        { "the last GPS tag, 26", ExifBuilder().ascii(Directory::Gps, 26, withNul("x")), 26, withNul("x") },
        { "tag 27 is no GPS tag", ExifBuilder().ascii(Directory::Gps, 27, withNul("x")), 27, std::nullopt },
        { "a GPS tag in the EXIF directory", ExifBuilder().ascii(Directory::Exif, 1, withNul("N")), 1, std::nullopt },
        { "an EXIF tag in the EXIF directory", ExifBuilder().ascii(Directory::Exif, kDateTimeOriginal, kDate),
            kDateTimeOriginal, kDate },
        { "an EXIF tag in the GPS directory", ExifBuilder().ascii(Directory::Gps, kDateTimeOriginal, kDate),
            kDateTimeOriginal, std::nullopt },
        { "an image tag only in the EXIF directory", ExifBuilder().ascii(Directory::Exif, kDateTime, kDate), kDateTime,
            std::nullopt },
        { "an image tag only in the GPS directory", ExifBuilder().ascii(Directory::Gps, kDateTime, kDate), kDateTime,
            std::nullopt },
        { "the first of two entries with one tag",
            ExifBuilder().ascii(Directory::Image, kDateTime, "A").ascii(Directory::Image, kDateTime, "B"), kDateTime,
            "A" },
        { "an image tag in a thumbnail directory only",
            ExifBuilder().thumbnail({ 0xFF, 0xD8, 0xFF, 0xD9 }).ascii(Directory::Gps, 1, withNul("N")), 259,
            std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanTiff(c.exif.tiff()).textForTag(c.tag), c.expected) << c.what;
}

TEST(ExifReaderLookup, TheEntryFoundFirstAnswersEvenWhenItsTypeIsWrong)
{
    ExifBuilder exif;
    // The text under tag 2 in the image directory hides the well-formed value in the GPS
    // directory. The search stops at the first entry with the tag and the type is judged
    // afterwards, so it does not go on to look for a better one.
    exif.ascii(Directory::Image, kLatitude, withNul("48")).gpsLatitude("N", { 48, 1 }, { 0, 1 }, { 0, 1 });
    const ExifMetadata metadata = scanTiff(exif.tiff());
    EXPECT_EQ(describe(metadata.gpsValueForTag(kLatitude)), "absent");
    EXPECT_EQ(metadata.textForTag(kLatitude), withNul("48"));
}

TEST(ExifReaderLookup, TagNumbersOutsideSixteenBitsAreAbsent)
{
    ExifBuilder exif = photoExif();
    // The highest tag that 16 bits can hold. It also serves as a trap: cut to 16 bits, -1 and
    // INT32_MAX both become 65535 and would find this text.
    exif.ascii(Directory::Image, 65535, withNul("top"));
    const ExifMetadata metadata = scanTiff(exif.tiff());
    EXPECT_EQ(metadata.textForTag(65535), withNul("top"));
    // 65536 + 306 cut to 16 bits is 306, the date that photoExif holds, so the range must be
    // checked before the number is narrowed.
    for (int32_t tag :
        { -1, 65536, 65536 + kDateTime, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() }) {
        EXPECT_EQ(metadata.textForTag(tag), std::nullopt) << tag;
        EXPECT_EQ(describe(metadata.gpsValueForTag(tag)), "absent") << tag;
    }
    EXPECT_EQ(metadata.textForTag(65536 + kLatitudeRef), std::nullopt);
}

// -------------------------------------------------------------------------------------------------
// Values
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderValues, TextHoldsEveryStoredByteInlineOrOutOfLine)
{
    struct Case {
        const char* what;
        std::string stored;
    };
    // The value field of an entry has 4 bytes: abc with its NUL fits there, abcd with its NUL
    // needs 5 and is stored elsewhere, with its offset in the field. Texts with a NUL inside are
    // given with their length, as a string built from a plain literal ends at the first NUL.
    const Case cases[] = {
        { "letter and NUL", withNul("N") },
        { "no NUL", "N" },
        { "count 0", "" },
        { "NULs inside", std::string("a\0b\0", 4) },
        { "only a NUL", std::string(1, '\0') },
        { "spaces kept", withNul(" N ") },
        { "4 bytes, the most that stands inline", withNul("abc") },
        { "5 bytes, the fewest that go out of line", withNul("abcd") },
        { "a camera's date", kDate },
        { "bytes above 127", std::string("\xC3\xA9\xFF", 3) },
    };
    for (ByteOrder order : { ByteOrder::Intel, ByteOrder::Motorola }) {
        for (const Case& c : cases) {
            ExifBuilder exif(order);
            exif.ascii(Directory::Gps, kLatitudeRef, c.stored);
            EXPECT_EQ(scanTiff(exif.tiff()).textForTag(kLatitudeRef), c.stored) << c.what;
        }
    }
}

TEST(ExifReaderValues, RationalsAreSignedThirtyTwoBitWordsAsStored)
{
    struct Case {
        const char* what;
        std::vector<Rational> stored;
        std::string expected;
    };
    // The builder takes unsigned words and the reader returns the same 32 bits as signed ones:
    // 0x80000000 comes back as -2147483648. Fractions are neither reduced nor checked, so 0/0 and
    // 1/0 pass through, and a caller has to look at the denominator before dividing. Three
    // rationals are needed for a value; further ones are ignored.
    const Case cases[] = {
        { "plain", { { 48, 1 }, { 51, 1 }, { 3024, 100 } }, "48/1 51/1 3024/100" },
        { "zero over zero and one over zero", { { 0, 0 }, { 1, 0 }, { 0, 1 } }, "0/0 1/0 0/1" },
        { "4294967295 is -1", { { 4294967295u, 1 }, { 1, 4294967295u }, { 4294967295u, 4294967295u } },
            "-1/1 1/-1 -1/-1" },
        { "INT32_MIN", { { 0x80000000u, 1 }, { 1, 0x80000000u }, { 0x7FFFFFFFu, 1 } },
            "-2147483648/1 1/-2147483648 2147483647/1" },
        { "a fourth value is ignored", { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }, "1/1 2/1 3/1" },
        { "two values are too few", { { 1, 1 }, { 2, 1 } }, "absent" },
        { "one value is too few", { { 1, 1 } }, "absent" },
        { "none at all", {}, "absent" },
    };
    for (ByteOrder order : { ByteOrder::Intel, ByteOrder::Motorola }) {
        for (const Case& c : cases) {
            ExifBuilder exif(order);
            exif.rationals(Directory::Gps, kLatitude, c.stored);
            EXPECT_EQ(describe(scanTiff(exif.tiff()).gpsValueForTag(kLatitude)), c.expected) << c.what;
        }
    }
}

TEST(ExifReaderValues, GpsValuesComeOnlyFromRationalEntries)
{
    ExifBuilder signedExif;
    signedExif.srationals(Directory::Gps, kLatitude, { { -48, 1 }, { 51, -1 }, { 0, 1 } });
    EXPECT_EQ(describe(scanTiff(signedExif.tiff()).gpsValueForTag(kLatitude)), "-48/1 51/-1 0/1");

    // The stored 24 bytes stay the same and just the type changes. Three values of any of these
    // types need 24 bytes at most (DOUBLE, 3 times 8), so the value lies within the block and it
    // is the type that makes it absent.
    for (uint16_t type : { TiffType::Long, TiffType::SLong, TiffType::Double, TiffType::Undefined, TiffType::Ascii }) {
        ExifBuilder exif;
        exif.entry(Directory::Gps,
            { kLatitude, type, 3, photowriter::encodeRationals(ByteOrder::Intel, { { 1, 1 }, { 2, 1 }, { 3, 1 } }) });
        EXPECT_EQ(describe(scanTiff(exif.tiff()).gpsValueForTag(kLatitude)), "absent") << "type " << type;
    }
    EXPECT_EQ(scanTiff(photoExif().tiff()).textForTag(kLatitude), std::nullopt) << "a rational is no text";
}

// Several of these would pass a check done in 32 bits. 0x20000003 rationals of 8 bytes are 2^32 +
// 24 bytes, cut to 24; from offset 8 that would end at 32, inside the block. 0xFFFFFFF8 + 16 and
// 0xFFFFFFF0 + 24 both wrap to 8, which looks like a good end too.
TEST(ExifReaderValues, ValuesThatDoNotLieWithinTheBlockAreAbsent)
{
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t count;
        uint32_t offset;
    };
    // Entries in the GPS directory of a block of about 80 bytes.
    const Case cases[] = {
        { "text offset past the end", TiffType::Ascii, 8, 100000 },
        { "text running over the end", TiffType::Ascii, 200, 8 },
        { "text of 4294967295 bytes", TiffType::Ascii, 0xFFFFFFFFu, 8 },
        { "offset plus size wraps 32 bits", TiffType::Ascii, 16, 0xFFFFFFF8u },
        { "rationals past the end", TiffType::Rational, 3, 100000 },
        { "count times size is 2^32 (0 in 32 bits)", TiffType::Rational, 0x20000000u, 8 },
        { "count times size is 2^32 + 24 (24 in 32 bits)", TiffType::Rational, 0x20000003u, 8 },
        { "rationals: offset plus size wraps 32 bits", TiffType::Rational, 3, 0xFFFFFFF0u },
        { "count of 4294967295 rationals", TiffType::Rational, 0xFFFFFFFFu, 8 },
        { "type 0", 0, 3, 8 },
        { "type 13", 13, 3, 8 },
        { "type 65535", 65535, 3, 8 },
    };
    for (const Case& c : cases) {
        ExifBuilder exif;
        // The 4 bytes are as many as the value field holds, so they stand there as they are, and
        // serve as an offset where type and count need more than 4 bytes. The good entry added
        // with it shows that one bad value does not end the directory.
        exif.entry(
                Directory::Gps, { kLatitude, c.type, c.count, photowriter::encode32(ByteOrder::Intel, { c.offset }) })
            .ascii(Directory::Gps, kLatitudeRef, withNul("N"));
        const std::vector<uint8_t> tiff = exif.tiff();
        ASSERT_LT(tiff.size(), 100u);
        const std::vector<uint8_t> jpeg = jpegWithTiff(tiff);
        ExifReader reader;
        largestAllocation = 0;
        watchingAllocations = true;
        reader.scanJpegBytes(jpeg);
        // The answers are kept in a bool while the watch is on; the EXPECT lines come after it is
        // off, because the messages they build may allocate as well. The JPEG was built before the
        // watch began for the same reason.
        const bool noValue = !reader.metadata().gpsValueForTag(kLatitude) && !reader.metadata().textForTag(kLatitude);
        watchingAllocations = false;
        EXPECT_TRUE(noValue) << c.what;
        // A segment's length is a 16-bit number, so an APP1 has at most 65535 bytes; a reader that
        // sized a buffer by the count 0xFFFFFFFF would ask for 4 GB or more.
        EXPECT_LE(largestAllocation.load(), 65536u) << c.what << ": no allocation larger than an APP1 segment";
        EXPECT_EQ(reader.metadata().textForTag(kLatitudeRef), withNul("N")) << c.what << ": the next entry still reads";
    }
}

// -------------------------------------------------------------------------------------------------
// Finding the EXIF block among the JPEG's segments
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderSegments, FindsTheFirstExifApp1AmongOtherSegmentsAndSkipsTheRest)
{
    const std::vector<uint8_t> app1 = exifPayload(photoExif().tiff());
    ExifBuilder other;
    // A different date and no GPS entries: if the reader took the second block, or let it
    // overwrite the first, expectPhotoValues would fail on the date.
    other.dateTime("1999:01:01 00:00:00");
    const std::vector<uint8_t> otherApp1 = exifPayload(other.tiff());
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    const std::vector<uint8_t> xmpPayload(xmp.begin(), xmp.end());
    const std::vector<uint8_t> jfif = { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 };

    struct Case {
        const char* what;
        JpegStream stream;
        bool found;
    };
    // A marker is 0xFF and a code, with further 0xFF bytes allowed before the code as fill. Codes
    // 0x01 and 0xD0 stand alone; segments such as comments and APPn carry a length that counts its
    // own 2 bytes, so 2 means empty while 0 and 1 are malformed and end the search. It also ends
    // at SOS, at EOI, and at a byte that is no marker. An APP1 that does not begin with Exif is
    // passed over.
    const Case cases[] = {
        { "right after SOI", JpegStream().soi().app1(app1).sos(), true },
        { "after fill bytes", JpegStream().soi().raw({ 0xFF, 0xFF, 0xFF }).app1(app1).sos(), true },
        { "after JFIF, comment, tables and APP2",
            JpegStream()
                .soi()
                .segment(0xE0, jfif)
                .segment(0xFE, { 'h', 'i' })
                .segment(0xDB, std::vector<uint8_t>(65, 1))
                .segment(0xE2, { 'I', 'C', 'C', 0 })
                .app1(app1)
                .sos(),
            true },
        { "after an XMP APP1", JpegStream().soi().app1(xmpPayload).app1(app1).sos(), true },
        { "after APP1s too short to say Exif", JpegStream().soi().app1({}).app1({ 'E', 'x', 'i' }).app1(app1).sos(),
            true },
        { "after an empty comment (length 2)", JpegStream().soi().segment(0xFE, {}).app1(app1).sos(), true },
        { "after standalone markers", JpegStream().soi().raw({ 0xFF, 0x01, 0xFF, 0xD0 }).app1(app1).sos(), true },
        { "before a second EXIF APP1", JpegStream().soi().app1(app1).app1(otherApp1).sos(), true },
        { "after the start of scan", JpegStream().soi().sos().app1(app1), false },
        { "after the end of image", JpegStream().soi().eoi().app1(app1), false },
        { "lower-case exif", JpegStream().soi().segment(0xE1, { 'e', 'x', 'i', 'f', 0, 0 }).sos(), false },
        { "in APP2", JpegStream().soi().segment(0xE2, app1).sos(), false },
        { "no SOI", JpegStream().app1(app1).sos(), false },
        { "SOI without its 0xFF", JpegStream().raw({ 0xD8 }).app1(app1).sos(), false },
        { "a segment length of 0 before it", JpegStream().soi().segmentWithLength(0xFE, 0, {}).app1(app1).sos(),
            false },
        { "a segment length of 1 before it", JpegStream().soi().segmentWithLength(0xFE, 1, {}).app1(app1).sos(),
            false },
        { "a segment length past the end before it",
            JpegStream().soi().segmentWithLength(0xFE, 0xFFFF, { 'x' }).app1(app1).sos(), false },
        { "a stuffed zero where a marker belongs", JpegStream().soi().raw({ 0xFF, 0x00 }).app1(app1).sos(), false },
        { "a stray byte where a marker belongs", JpegStream().soi().raw({ 0x00 }).app1(app1).sos(), false },
        { "nothing after SOI", JpegStream().soi(), false },
        { "fill bytes to the end", JpegStream().soi().raw({ 0xFF, 0xFF }), false },
        { "a marker without its length", JpegStream().soi().raw({ 0xFF, 0xE1, 0x00 }), false },
        { "nothing at all", JpegStream(), false },
    };
    for (const Case& c : cases) {
        const ExifMetadata metadata = scan(c.stream.bytes());
        if (c.found) {
            SCOPED_TRACE(c.what);
            expectPhotoValues(metadata);
            continue;
        }
        EXPECT_EQ(metadata.textForTag(kDateTime), std::nullopt) << c.what;
        EXPECT_EQ(metadata.textForTag(kLatitudeRef), std::nullopt) << c.what;
    }
}

TEST(ExifReaderSegments, TheFirstExifApp1IsTheBlockEvenWhenItIsBroken)
{
    const std::vector<uint8_t> good = exifPayload(photoExif().tiff());
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
    };
    // Each first segment begins with Exif and so settles which block is read. The last one is a
    // whole header whose offset 8 is also the block's length, so there is no room for a directory.
    const Case cases[] = {
        { "Exif alone", { 'E', 'x', 'i', 'f' } },
        { "Exif and padding", { 'E', 'x', 'i', 'f', 0, 0 } },
        { "half a TIFF header", { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0 } },
        { "a header and nothing more", { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0 } },
    };
    // The good block behind it must not be used instead; if the search went on after a failure,
    // the photo's values would turn up here.
    for (const Case& c : cases)
        expectNothing(scan(JpegStream().soi().app1(c.first).app1(good).sos().bytes()));
}

TEST(ExifReaderSegments, ReadsWhatATruncatedFileStillHoldsAndNothingElse)
{
    // Cut the file at every byte: each value is either as in the whole file or absent, never
    // garbage. The date lies right after the first image directory, the GPS values at the block's
    // end, so some cuts keep the date alone.
    const std::vector<uint8_t> whole
        = JpegStream().soi().segment(0xFE, { 'c' }).app1(exifPayload(photoExif().tiff())).sos().eoi().bytes();
    const ExifMetadata full = scan(whole);
    expectPhotoValues(full);
    size_t firstWithDate = 0, firstWithLongitude = 0;
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        const std::shared_ptr<NSData> data = NSData::dataWithBytes(cut);
        ExifReader reader;
        // A cut inside the APP1 leaves its length running past the end of the file, and the reader
        // has to read the part that is there; a comment segment with such a length ends the
        // search.
        reader.scanJpegData(*data);
        const ExifMetadata& metadata = reader.metadata();
        for (int32_t tag : { kDateTime, kLatitudeRef, kLongitudeRef }) {
            const std::optional<std::string> text = metadata.textForTag(tag);
            // Absent or equal to the whole file's text: a shortened text would fail, so a value
            // cut in the middle has to be given up altogether.
            EXPECT_TRUE(!text || text == full.textForTag(tag)) << "tag " << tag << " cut at " << length;
        }
        for (int32_t tag : { kLatitude, kLongitude }) {
            const std::optional<ExifGpsValue> value = metadata.gpsValueForTag(tag);
            EXPECT_TRUE(!value || sameGps(value, full.gpsValueForTag(tag))) << "tag " << tag << " cut at " << length;
        }
        if (!firstWithDate && metadata.textForTag(kDateTime))
            firstWithDate = length;
        if (!firstWithLongitude && metadata.gpsValueForTag(kLongitude))
            firstWithLongitude = length;
    }
    EXPECT_GT(firstWithDate, 0u);
    // If the reader needed the complete APP1, both values would appear at the same length and this
    // would fail.
    EXPECT_LT(firstWithDate, firstWithLongitude) << "a cut file keeps the values that lie before the cut";
    EXPECT_LT(firstWithLongitude, whole.size());
}

TEST(ExifReaderSegments, ReadsThroughAFilesDataObjectPastLargeSegments)
{
    // 65533 is the largest payload: the length field adds its own 2 bytes and reaches 65535. With
    // its marker each comment takes 65537 bytes, so the APP1 begins at 2 + 131074 = 131076, an
    // offset that does not fit into 16 bits.
    std::vector<uint8_t> comment(65533, 'c');
    const std::vector<uint8_t> jpeg = JpegStream()
                                          .soi()
                                          .segment(0xFE, comment)
                                          .segment(0xFE, comment)
                                          .app1(exifPayload(photoExif(ByteOrder::Motorola).tiff()))
                                          .sos()
                                          .bytes();
    char path[] = "/tmp/orvelo-exif-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    photowriter::writeFile(path, jpeg);
    const std::shared_ptr<NSData> data = NSData::dataWithContentsOfFile(path);
    unlink(path);
    ASSERT_TRUE(data);
    ExifReader reader;
    reader.scanJpegData(*data);
    expectPhotoValues(reader.metadata());
}

// -------------------------------------------------------------------------------------------------
// The TIFF header
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderTiff, RejectsABadHeader)
{
    // A first image directory with tag 1 as "N\0", which every good header below leads to.
    auto block = [](const std::vector<uint8_t>& header, ByteOrder order = ByteOrder::Intel) {
        RawTiff tiff(order);
        // With the 8-byte header the directory stands at offset 8 and the block is 8 + 2 + 12 + 4
        // = 26 bytes long, so the case with first directory 26 points right at its end. The byte
        // order given here rules the fields after the header; the header's bytes are taken as
        // written.
        tiff.raw(header).u16(1).inlineEntry(1, TiffType::Ascii, 2, { 'N', 0 }).u32(0);
        return tiff.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool found;
    };
    // In little-endian order the bytes 0 42 read as 10752, so the magic number has to be read in
    // the order the first two bytes name. A first directory below 8 would overlap the header and
    // is refused even though there are bytes to read.
    const Case cases[] = {
        { "II, 42, 8", block({ 'I', 'I', 42, 0, 8, 0, 0, 0 }), true },
        { "MM, 42, 8", block({ 'M', 'M', 0, 42, 0, 0, 0, 8 }, ByteOrder::Motorola), true },
        { "byte order IM", block({ 'I', 'M', 42, 0, 8, 0, 0, 0 }), false },
        { "byte order MI", block({ 'M', 'I', 42, 0, 8, 0, 0, 0 }), false },
        { "byte order xx", block({ 'x', 'x', 42, 0, 8, 0, 0, 0 }), false },
        { "magic 43", block({ 'I', 'I', 43, 0, 8, 0, 0, 0 }), false },
        { "magic 42 in the other byte order", block({ 'I', 'I', 0, 42, 8, 0, 0, 0 }), false },
        { "first directory at 0", block({ 'I', 'I', 42, 0, 0, 0, 0, 0 }), false },
        { "first directory at 4, inside the header", block({ 'I', 'I', 42, 0, 4, 0, 0, 0 }), false },
        { "first directory at 7", block({ 'I', 'I', 42, 0, 7, 0, 0, 0 }), false },
        { "first directory at the end", block({ 'I', 'I', 42, 0, 26, 0, 0, 0 }), false },
        { "first directory far past the end", block({ 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF }), false },
    };
    for (const Case& c : cases) {
        const std::optional<std::string> expected = c.found ? std::optional(withNul("N")) : std::nullopt;
        EXPECT_EQ(scanTiff(c.block).textForTag(kLatitudeRef), expected) << c.what;
    }
}

TEST(ExifReaderTiff, ReadsADirectoryAtAnOddOffset)
{
    RawTiff tiff;
    tiff.header(9).raw({ 0 }).u16(1).inlineEntry(1, TiffType::Ascii, 2, { 'S', 0 }).u32(0);
    EXPECT_EQ(scanTiff(tiff.bytes).textForTag(kLatitudeRef), withNul("S"));
}

// -------------------------------------------------------------------------------------------------
// Directories
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderDirectories, AcceptsACountOneTooLargeInEveryDirectory)
{
    for (ByteOrder order : { ByteOrder::Intel, ByteOrder::Motorola }) {
        for (Directory dir : { Directory::Image, Directory::Exif, Directory::Gps }) {
            ExifBuilder exif = photoExif(order);
            // The directory's count becomes one too large while its entries stay as they are, so
            // the reader meets the next offset where it expects one more entry. The values in the
            // other directories must not suffer from it.
            exif.overcount(dir);
            SCOPED_TRACE(static_cast<int>(dir));
            const ExifMetadata metadata = scanTiff(exif.tiff());
            expectPhotoValues(metadata);
            // expectPhotoValues leaves this date out, and without it the round for the EXIF
            // directory would not look at the directory it spoils.
            EXPECT_EQ(metadata.textForTag(kDateTimeOriginal), withNul("2009:06:14 12:34:50"));
        }
    }
}

TEST(ExifReaderDirectories, ACountOneTooLargeAtTheVeryEndOfTheBlockStillReads)
{
    // Count 2, one entry, and the 4-byte next offset where the second entry would begin: the block
    // ends there, 8 bytes short of a whole second entry.
    ExifBuilder exif;
    exif.ascii(Directory::Image, kLatitudeRef, withNul("N")).overcount(Directory::Image);
    const std::vector<uint8_t> tiff = exif.tiff();
    ASSERT_EQ(tiff.size(), 8u + 2 + 12 + 4);
    EXPECT_EQ(scanTiff(tiff).textForTag(kLatitudeRef), withNul("N"));
}

TEST(ExifReaderDirectories, ACountOneTooLargeTakesTheNextOffsetWhereTheExtraEntryBegins)
{
    // The first image directory counts 2 for its one entry; the next offset after it leads to a
    // second image directory, which holds the only GPS pointer. Big-endian, a next offset below
    // 65536 begins with the two zero bytes that read as tag 0.
    RawTiff tiff(ByteOrder::Motorola);
    // As an entry, the 4 bytes at 22 begin with tag 0 and type 26, which is no TIFF type. The next
    // offset must then be taken from 22, where the extra entry begins, not from behind it: at 34
    // the reader would find 0x00010000, or 65536, far past the 62-byte block, and the GPS
    // directory would be lost.
    tiff.header(8)
        .u16(2) // at 8: count, one too large
        .inlineEntry(kDateTime, TiffType::Ascii, 4, { 'd', 'a', 't', 0 })
        .u32(26) // at 22: next directory
        .u16(1) // at 26: the second image directory
        .entry(34853, TiffType::Long, 1, 44) // GPS pointer
        .u32(0)
        .u16(1) // at 44: the GPS directory
        .inlineEntry(kLatitudeRef, TiffType::Ascii, 2, { 'S', 0 })
        .u32(0);
    const ExifMetadata metadata = scanTiff(tiff.bytes);
    EXPECT_EQ(metadata.textForTag(kDateTime), withNul("dat"));
    EXPECT_EQ(metadata.textForTag(kLatitudeRef), withNul("S"));
}

TEST(ExifReaderDirectories, ACountOfFFFFReadsTheEntriesThatFit)
{
    ExifBuilder exif = photoExif();
    std::vector<uint8_t> tiff = exif.tiff();
    const uint32_t gpsOffset = exif.directoryOffset(Directory::Gps).value();
    for (uint32_t at : { 8u, gpsOffset }) {
        std::vector<uint8_t> broken = tiff;
        // Both bytes are 0xFF, so the count is 65535 in either byte order. That many 12-byte
        // entries would take 786420 bytes, which is why the allocation limit below catches a
        // reader that makes room by the count.
        broken[at] = broken[at + 1] = 0xFF;
        const std::vector<uint8_t> jpeg = jpegWithTiff(broken);
        ExifReader reader;
        largestAllocation = 0;
        watchingAllocations = true;
        reader.scanJpegBytes(jpeg);
        watchingAllocations = false;
        EXPECT_LE(largestAllocation.load(), 65536u) << at;
        // The bytes after the real entries read as entries too, but the real ones come first.
        EXPECT_EQ(reader.metadata().textForTag(kDateTime), kDate) << at;
        EXPECT_EQ(reader.metadata().textForTag(kLongitudeRef), withNul("W")) << at;
        EXPECT_PRED2(sameGps, reader.metadata().gpsValueForTag(kLatitude), gps(48, 1, 51, 1, 3024, 100)) << at;
    }
}

TEST(ExifReaderDirectories, CyclesEndTheWalk)
{
    // Each scan must return (a reader that loops runs into the suite's timeout); where the photo's
    // directories are intact, their values must still read.
    auto withPointer = [](uint16_t tag, uint32_t target) {
        ExifBuilder exif = photoExif();
        exif.longs(Directory::Image, tag, { target });
        return exif;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> tiff;
        bool photoValues;
    };
    RawTiff emptySelf;
    // A count of 0 puts the next offset at 10, pointing back at 8: there is no entry to read, so
    // the walk has to notice the offset, not a repeated entry.
    emptySelf.header(8).u16(0).u32(8);
    RawTiff ab; // A at 8 leads to B at 26, which leads back to A
    ab.header(8)
        .u16(1)
        .inlineEntry(kLatitudeRef, TiffType::Ascii, 2, { 'N', 0 })
        .u32(26)
        .u16(1)
        .inlineEntry(kLongitudeRef, TiffType::Ascii, 2, { 'E', 0 })
        .u32(8);
    const Case cases[] = {
        { "an empty directory whose next is itself", emptySelf.bytes, false },
        { "the first directory's next is itself", ExifBuilder(photoExif()).nextDirectory(Directory::Image, 8).tiff(),
            true },
        { "image directories A to B to A", ab.bytes, false },
        { "an EXIF pointer back at the first directory", withPointer(34665, 8).tiff(), true },
        { "the GPS directory's next is the first directory",
            ExifBuilder(photoExif()).nextDirectory(Directory::Gps, 8).tiff(), true },
        { "the EXIF directory's next is itself",
            ExifBuilder(photoExif())
                .nextDirectory(Directory::Exif, photoExif().directoryOffset(Directory::Exif).value())
                .tiff(),
            true },
    };
    for (const Case& c : cases) {
        const ExifMetadata metadata = scanTiff(c.tiff);
        if (c.photoValues) {
            SCOPED_TRACE(c.what);
            expectPhotoValues(metadata);
        }
    }
    // Scanned once more for its values, as the loop above only checks that it returns. Tag 3
    // stands in the second image directory alone, where a lookup does not go.
    const ExifMetadata ring = scanTiff(ab.bytes);
    EXPECT_EQ(ring.textForTag(kLatitudeRef), withNul("N"));
    EXPECT_EQ(ring.textForTag(kLongitudeRef), std::nullopt) << "only the first image directory's own entries count";
}

TEST(ExifReaderDirectories, AGpsPointerAtTheFirstDirectoryReadsItAsTheGpsDirectory)
{
    // The GPS pointer leads back to offset 8: that directory is read a second time, as the GPS
    // directory, so its tag 3 is found there.
    RawTiff tiff;
    // The pointer's value 8 is the offset of the directory that holds it, so reading it as the GPS
    // directory meets the same pointer again. Following it each time would never end.
    tiff.header(8)
        .u16(2)
        .entry(34853, TiffType::Long, 1, 8)
        .inlineEntry(kLongitudeRef, TiffType::Ascii, 2, { 'W', 0 })
        .u32(0);
    EXPECT_EQ(scanTiff(tiff.bytes).textForTag(kLongitudeRef), withNul("W"));
}

TEST(ExifReaderDirectories, AnOffsetSharedByTwoKindsOfDirectoryIsReadAsEach)
{
    // The EXIF pointer comes first and leads to the GPS directory's offset: read as an EXIF
    // directory first, it must still be read as the GPS directory.
    ExifBuilder exif;
    exif.gpsLatitude("N", { 48, 1 }, { 51, 1 }, { 3024, 100 }).gpsLongitude("W", { 2, 1 }, { 17, 1 }, { 4020, 100 });
    // The EXIF pointer and the GPS pointer now hold the same offset. If the walk remembered
    // visited offsets without the kind of directory, the first reading would use the offset up and
    // the GPS tags would be absent, because a lookup does not search the EXIF directory for them.
    exif = withPointerTo(exif, 34665, Directory::Gps);
    const ExifMetadata metadata = scanTiff(exif.tiff());
    EXPECT_EQ(metadata.textForTag(kLatitudeRef), withNul("N"));
    EXPECT_PRED2(sameGps, metadata.gpsValueForTag(kLongitude), gps(2, 1, 17, 1, 4020, 100));
}

TEST(ExifReaderDirectories, OnlyAWellFormedPointerLeadsToItsDirectory)
{
    // The first image directory holds the date and a GPS pointer; a GPS directory with tag 1 is
    // put at the block's end. A bad pointer costs the GPS directory and nothing else.
    enum Target { GpsDirectory, EndOfBlock, FarPastTheEnd };
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t count;
        Target target;
        bool found;
    };
    const Case cases[] = {
        { "a LONG with count 1", TiffType::Long, 1, GpsDirectory, true },
        { "pointing at the block's end", TiffType::Long, 1, EndOfBlock, false },
        { "pointing far past the end", TiffType::Long, 1, FarPastTheEnd, false },
        { "a SHORT", TiffType::Short, 1, GpsDirectory, false },
        { "a count of 2", TiffType::Long, 2, GpsDirectory, false },
        { "type 13", 13, 1, GpsDirectory, false },
    };
    for (const Case& c : cases) {
        ExifBuilder exif;
        exif.dateTime("2009:06:14 12:34:56").entry(Directory::Image, { 34853, c.type, c.count, { 0, 0, 0, 0 } });
        std::vector<uint8_t> tiff = exif.tiff();
        const auto gpsOffset = static_cast<uint32_t>(tiff.size());
        RawTiff gpsDirectory;
        gpsDirectory.u16(1).inlineEntry(kLatitudeRef, TiffType::Ascii, 2, { 'N', 0 }).u32(0);
        tiff.insert(tiff.end(), gpsDirectory.bytes.begin(), gpsDirectory.bytes.end());
        const uint32_t target = c.target == GpsDirectory ? gpsOffset
            : c.target == EndOfBlock                     ? static_cast<uint32_t>(tiff.size())
                                                         : 0xFFFFFFF0u;
        const std::vector<uint8_t> field = photowriter::encode32(ByteOrder::Intel, { target });
        // Offset 30: header 8, count 2, the date's entry 12, then 8 for the pointer's own tag,
        // type and count. This holds because the date comes first in the directory. For the SHORT
        // the low 2 bytes still give the right offset in Intel order, so it is refused for its
        // type and not for a wrong target.
        std::copy(field.begin(), field.end(), tiff.begin() + 8 + 2 + 12 + 8); // the pointer's value
        const ExifMetadata metadata = scanTiff(tiff);
        EXPECT_EQ(metadata.textForTag(kDateTime), kDate) << c.what;
        EXPECT_EQ(metadata.textForTag(kLatitudeRef), c.found ? std::optional(withNul("N")) : std::nullopt) << c.what;
    }
}

TEST(ExifReaderDirectories, AMakerNoteIsNeverParsed)
{
    // A maker note that looks like a directory holding GPS tags, a pointer to itself and a huge
    // count: none of it may be read as the photo's data.
    RawTiff note;
    note.u16(0xFFFF)
        .inlineEntry(kLatitudeRef, TiffType::Ascii, 2, { 'S', 0 })
        .entry(34853, TiffType::Long, 1, 0)
        .entry(kLongitudeRef, TiffType::Ascii, 0xFFFFFFFFu, 0)
        .u32(0);
    ExifBuilder exif;
    // The note goes into the EXIF directory under tag 37500 as undefined bytes. The photo gets no
    // GPS directory of its own, so a value for tag 1 or 3 below could come from nowhere but the
    // note.
    exif.dateTime("2009:06:14 12:34:56").undefined(Directory::Exif, 37500, note.bytes);
    const ExifMetadata metadata = scanTiff(exif.tiff());
    EXPECT_EQ(metadata.textForTag(kDateTime), kDate);
    EXPECT_EQ(metadata.textForTag(kLatitudeRef), std::nullopt);
    EXPECT_EQ(metadata.textForTag(kLongitudeRef), std::nullopt);
    EXPECT_EQ(metadata.textForTag(37500), std::nullopt) << "undefined bytes are no text";
}

TEST(ExifReaderDirectories, UnknownTypesAreSkippedAndLaterEntriesStillRead)
{
    // Apart from its type the first entry is a proper text of 2 bytes, so the type alone makes it
    // absent. An unknown type has no known size, but an entry is 12 bytes long whatever its type,
    // which lets the reader step over it.
    for (uint16_t type : { 0, 13, 14, 255, 65535 }) {
        ExifBuilder exif;
        exif.entry(Directory::Gps, { kLatitudeRef, static_cast<uint16_t>(type), 2, { 'N', 0 } })
            .ascii(Directory::Gps, kLongitudeRef, withNul("E"));
        const ExifMetadata metadata = scanTiff(exif.tiff());
        EXPECT_EQ(metadata.textForTag(kLatitudeRef), std::nullopt) << type;
        EXPECT_EQ(metadata.textForTag(kLongitudeRef), withNul("E")) << type;
    }
}

// -------------------------------------------------------------------------------------------------
// The debug switch
// -------------------------------------------------------------------------------------------------

TEST(ExifReaderDebugSwitch, WritesLinesOnlyWhileTheSwitchIsOn)
{
    // A length of 1 cannot be right, as it counts its own 2 bytes. The segment's marker stands
    // right after the 2-byte SOI, which gives the offset 2 in the message looked for below.
    const std::vector<uint8_t> broken = JpegStream().soi().segmentWithLength(0xFE, 1, {}).bytes();
    const std::vector<uint8_t> photo = jpegWithTiff(photoExif().tiff());
    // The switch is shared by the whole program; if an earlier test left it on, the empty output
    // expected first could not hold. For the same reason this test turns it off again at its end.
    ASSERT_FALSE(ExifReaderDebug);

    testing::internal::CaptureStderr();
    scan(broken);
    scan(photo);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ExifReaderDebug = true;
    testing::internal::CaptureStderr();
    scan(broken);
    scan(photo);
    const std::string lines = testing::internal::GetCapturedStderr();
    ExifReaderDebug = false;
    EXPECT_NE(lines.find("ExifReader: segment 0xFE at offset 2 has length 1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ExifReader: GPS directory at"), std::string::npos) << lines;
}

} // namespace
