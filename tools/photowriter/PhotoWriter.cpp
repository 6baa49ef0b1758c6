/*
 * Makes JPEG photos with EXIF metadata out of nothing: painted pixels, a TIFF block and the
 * segments that carry it. ExifBuilder encodes each value into bytes as it is added, in the byte
 * order given to its constructor, and works out offsets only when tiff(), app1() or
 * directoryOffset() asks for them. app1() wraps the block for encodeJpeg, which compresses the
 * pixels and puts the segments in front of the encoder's own. geotaggedPhoto and cameraPhoto run
 * that whole path from a seed, so equal arguments give equal pictures. JpegStream stands apart and
 * strings markers together by hand, with no encoder behind it.
 */
#include "photowriter/PhotoWriter.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace photowriter {

// ---------------------------------------------------------------------------------------------
// Values in a byte order
// ---------------------------------------------------------------------------------------------

namespace {

    // Intel puts the low byte first, Motorola the high byte: 0x0132 becomes 32 01 or 01 32.
    void put16(std::vector<uint8_t>& out, ByteOrder order, uint16_t value)
    {
        if (order == ByteOrder::Intel) {
            out.push_back(static_cast<uint8_t>(value));
            out.push_back(static_cast<uint8_t>(value >> 8));
            return;
        }
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    }

    // The halves are ordered here and the bytes within each half by put16, so both must follow the
    // same order: 0x11223344 becomes 44 33 22 11 for Intel.
    void put32(std::vector<uint8_t>& out, ByteOrder order, uint32_t value)
    {
        if (order == ByteOrder::Intel) {
            put16(out, order, static_cast<uint16_t>(value));
            put16(out, order, static_cast<uint16_t>(value >> 16));
            return;
        }
        put16(out, order, static_cast<uint16_t>(value >> 16));
        put16(out, order, static_cast<uint16_t>(value));
    }

    void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
    {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }

} // namespace

std::vector<uint8_t> encode16(ByteOrder order, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> out;
    for (uint16_t value : values)
        put16(out, order, value);
    return out;
}

std::vector<uint8_t> encode32(ByteOrder order, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> out;
    for (uint32_t value : values)
        put32(out, order, value);
    return out;
}

// Each value takes eight bytes, numerator first. Signed rationals pass through here too, as their
// bit patterns.
std::vector<uint8_t> encodeRationals(ByteOrder order, const std::vector<Rational>& values)
{
    std::vector<uint8_t> out;
    for (const Rational& value : values) {
        put32(out, order, value.numerator);
        put32(out, order, value.denominator);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// ExifBuilder: entries
// ---------------------------------------------------------------------------------------------

ExifBuilder::ExifBuilder(ByteOrder order)
    : order_(order)
{
}

// The closing zero is part of the stored text and of its count, so a date of 19 characters is
// written with a count of 20.
ExifBuilder& ExifBuilder::dateTime(const std::string& text)
{
    return ascii(Directory::Image, ExifTag::DateTime, text + std::string(1, '\0'));
}

// Stores the bytes exactly as given and adds no closing zero; callers that want one put it in the
// string, as dateTime does.
ExifBuilder& ExifBuilder::ascii(Directory dir, uint16_t tag, const std::string& storedBytes)
{
    return entry(dir,
        { tag, TiffType::Ascii, static_cast<uint32_t>(storedBytes.size()),
            std::vector<uint8_t>(storedBytes.begin(), storedBytes.end()) });
}

// The count is the number of values, not of bytes: three rationals have a count of 3 and take 24
// bytes, too long for the entry itself, so tiff() places them after the directory.
ExifBuilder& ExifBuilder::rationals(Directory dir, uint16_t tag, const std::vector<Rational>& values)
{
    return entry(
        dir, { tag, TiffType::Rational, static_cast<uint32_t>(values.size()), encodeRationals(order_, values) });
}

ExifBuilder& ExifBuilder::srationals(
    Directory dir, uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& values)
{
    // The cast to unsigned keeps the two's complement bits, so -1 is written as 0xFFFFFFFF and the
    // SRational type tells the reader to take it as signed.
    std::vector<Rational> words;
    words.reserve(values.size());
    for (const auto& [numerator, denominator] : values)
        words.push_back({ static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator) });
    return entry(
        dir, { tag, TiffType::SRational, static_cast<uint32_t>(values.size()), encodeRationals(order_, words) });
}

ExifBuilder& ExifBuilder::shorts(Directory dir, uint16_t tag, const std::vector<uint16_t>& values)
{
    return entry(dir, { tag, TiffType::Short, static_cast<uint32_t>(values.size()), encode16(order_, values) });
}

ExifBuilder& ExifBuilder::longs(Directory dir, uint16_t tag, const std::vector<uint32_t>& values)
{
    return entry(dir, { tag, TiffType::Long, static_cast<uint32_t>(values.size()), encode32(order_, values) });
}

ExifBuilder& ExifBuilder::undefined(Directory dir, uint16_t tag, const std::vector<uint8_t>& bytes)
{
    return entry(dir, { tag, TiffType::Undefined, static_cast<uint32_t>(bytes.size()), bytes });
}

// The rationals are unsigned, so the hemisphere is told by the reference letter alone.
ExifBuilder& ExifBuilder::gpsLatitude(const std::string& ref, Rational deg, Rational min, Rational sec)
{
    ascii(Directory::Gps, ExifTag::GpsLatitudeRef, ref + std::string(1, '\0'));
    return rationals(Directory::Gps, ExifTag::GpsLatitude, { deg, min, sec });
}

ExifBuilder& ExifBuilder::gpsLongitude(const std::string& ref, Rational deg, Rational min, Rational sec)
{
    ascii(Directory::Gps, ExifTag::GpsLongitudeRef, ref + std::string(1, '\0'));
    return rationals(Directory::Gps, ExifTag::GpsLongitude, { deg, min, sec });
}

namespace {

    // Degrees, minutes and seconds in hundredths, from the whole number of hundredths of a second so
    // that rounding never yields 60 seconds or 60 minutes.
    void toDegreesMinutesSeconds(double degrees, Rational& deg, Rational& min, Rational& sec)
    {
        // A degree has 3600 * 100 hundredths of a second. 48.8584 gives 17589024, which splits
        // into 48 degrees, 51 minutes and 3024/100 seconds. The sign is dropped here and
        // gpsPosition turns it into the reference letter.
        const auto hundredths = static_cast<uint64_t>(std::llround(std::fabs(degrees) * 360000.0));
        deg = { static_cast<uint32_t>(hundredths / 360000), 1 };
        min = { static_cast<uint32_t>(hundredths % 360000 / 6000), 1 };
        sec = { static_cast<uint32_t>(hundredths % 6000), 100 };
    }

} // namespace

ExifBuilder& ExifBuilder::gpsPosition(double latitude, double longitude)
{
    // Four bytes fit in the entry itself. They are single bytes, so the byte order does not touch
    // them.
    entry(Directory::Gps, { ExifTag::GpsVersion, TiffType::Byte, 4, { 2, 2, 0, 0 } });
    Rational deg {}, min {}, sec {};
    toDegreesMinutesSeconds(latitude, deg, min, sec);
    // Exactly 0 counts as north, and as east below.
    gpsLatitude(latitude < 0 ? "S" : "N", deg, min, sec);
    toDegreesMinutesSeconds(longitude, deg, min, sec);
    return gpsLongitude(longitude < 0 ? "W" : "E", deg, min, sec);
}

// Every kind of value ends up here. Entries are kept in the order of the calls, and a tag added
// twice is written twice. The value must already be in the block's byte order, since tiff() copies
// it unchanged.
ExifBuilder& ExifBuilder::entry(Directory dir, Entry raw)
{
    content(dir).entries.push_back(std::move(raw));
    return *this;
}

// Makes the directory's count field claim one entry more than is written. Sizes and offsets still
// follow the real entries, so a reader that believes the count takes the next-directory link and
// the bytes after it for an entry.
ExifBuilder& ExifBuilder::overcount(Directory dir)
{
    content(dir).overcount = true;
    return *this;
}

// Overrides the link that ends the directory. An offset of 0 is not the same as leaving it unset:
// on the Image directory it ends the chain, and the thumbnail directory is still written but no
// longer linked.
ExifBuilder& ExifBuilder::nextDirectory(Directory dir, uint32_t offset)
{
    content(dir).next = offset;
    return *this;
}

// Replaces an earlier thumbnail. An empty one means no thumbnail directory at all.
ExifBuilder& ExifBuilder::thumbnail(std::vector<uint8_t> jpeg)
{
    thumbnail_ = std::move(jpeg);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// ExifBuilder: layout
// ---------------------------------------------------------------------------------------------

// The block is laid out as a camera lays it out: header, IFD0 and its long values, the EXIF
// directory and its values, the GPS directory and its values, IFD1, its values and the thumbnail.
// Every directory and every long value starts on an even offset, as TIFF asks.
namespace {

    constexpr uint32_t kHeaderSize = 8;
    // The thumbnail directory comes after the three that callers can fill. dirs_ has no such slot,
    // which is why tiff() checks for slot < 3 before it reads dirs_.
    constexpr int kThumbnailSlot = 3;

    uint32_t evenSize(size_t size)
    {
        // Rounds up to the next even number: 5 becomes 6, and 6 stays 6.
        return static_cast<uint32_t>((size + 1) & ~size_t { 1 });
    }

    uint32_t directorySize(const std::vector<Entry>& entries)
    {
        // A two-byte count, twelve bytes an entry and a four-byte link, then the values too long
        // for their entry. The GPS directory of gpsPosition has five entries, two of them 24 bytes
        // long: 2 + 60 + 4 + 48 = 114. tiff() must write exactly this many bytes, or every later
        // offset is wrong.
        uint32_t size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        for (const Entry& entry : entries) {
            if (entry.value.size() > 4)
                size += evenSize(entry.value.size());
        }
        return size;
    }

} // namespace

// The plan tiff() writes from. The entries are copies, so adding pointers to them leaves the
// builder unchanged and it can be laid out again after more calls. A directory without an offset
// is not written. While the plan is made, end is the next free offset; afterwards it is the size
// of the whole block.
struct ExifBuilder::Layout {
    std::vector<Entry> entries[4]; // Image, Exif, Gps, thumbnail directory
    std::optional<uint32_t> offsets[4];
    uint32_t thumbnailOffset = 0;
    uint32_t end = kHeaderSize;
};

// Works in three steps that cannot change places: complete the entry lists, give each directory
// its offset from the sizes before it, then fill in the pointers. With a 19-character date and a
// position, the Image directory starts at 8 and takes 2 + 24 + 4 + 20 = 50 bytes, the GPS
// directory starts at 58, and the block ends at 172.
ExifBuilder::Layout ExifBuilder::layout() const
{
    Layout layout;
    for (int slot = 0; slot < 3; ++slot)
        layout.entries[slot] = dirs_[slot].entries;
    const bool hasExif = !content(Directory::Exif).entries.empty();
    const bool hasGps = !content(Directory::Gps).entries.empty();
    // Pointer values are filled in once the offsets are known; their size does not depend on them.
    if (hasExif)
        layout.entries[0].push_back({ ExifTag::ExifPointer, TiffType::Long, 1, encode32(order_, { 0 }) });
    if (hasGps)
        layout.entries[0].push_back({ ExifTag::GpsPointer, TiffType::Long, 1, encode32(order_, { 0 }) });
    if (!thumbnail_.empty()) {
        layout.entries[kThumbnailSlot] = {
            { 259, TiffType::Short, 1, encode16(order_, { 6, 0 }) }, // Compression: JPEG
            { 513, TiffType::Long, 1, encode32(order_, { 0 }) }, // JPEGInterchangeFormat
            { 514, TiffType::Long, 1, encode32(order_, { static_cast<uint32_t>(thumbnail_.size()) }) },
        };
    }

    // The Image directory is present even when it is empty, because the header points to it.
    const bool present[4] = { true, hasExif, hasGps, !thumbnail_.empty() };
    for (int slot = 0; slot < 4; ++slot) {
        if (!present[slot])
            continue;
        layout.offsets[slot] = layout.end;
        layout.end += directorySize(layout.entries[slot]);
    }
    if (!thumbnail_.empty()) {
        layout.thumbnailOffset = layout.end;
        layout.end += evenSize(thumbnail_.size());
        // Index 1 is the offset entry in the list above, so the order of that list matters. The
        // new value is four bytes like the old one, which keeps the sizes already added up
        // correct.
        layout.entries[kThumbnailSlot][1].value = encode32(order_, { layout.thumbnailOffset });
    }
    // The pointers were appended behind the caller's own entries, EXIF first and then GPS, so
    // counting on from the caller's entries finds them again.
    size_t pointer = dirs_[0].entries.size();
    if (hasExif)
        layout.entries[0][pointer++].value = encode32(order_, { *layout.offsets[1] });
    if (hasGps)
        layout.entries[0][pointer].value = encode32(order_, { *layout.offsets[2] });
    return layout;
}

// The offset counts from the start of the TIFF header; in the app1() payload the same directory
// lies six bytes further on. Entries added later can move it, but nextDirectory and overcount
// change no sizes, so an offset from here can be handed to nextDirectory, for instance to make a
// directory link to itself. An EXIF or GPS directory without entries has no offset.
std::optional<uint32_t> ExifBuilder::directoryOffset(Directory dir) const
{
    return layout().offsets[static_cast<int>(dir)];
}

std::vector<uint8_t> ExifBuilder::tiff() const
{
    const Layout layout = this->layout();
    std::vector<uint8_t> out;
    out.reserve(layout.end);
    if (order_ == ByteOrder::Intel)
        append(out, { 'I', 'I' });
    else
        append(out, { 'M', 'M' });
    // 42 is TIFF's fixed marker. It is followed by the offset of the first directory, right behind
    // these eight bytes.
    put16(out, order_, 42);
    put32(out, order_, kHeaderSize);

    for (int slot = 0; slot < 4; ++slot) {
        if (!layout.offsets[slot])
            continue;
        const std::vector<Entry>& entries = layout.entries[slot];
        const bool overcount = slot < 3 && dirs_[slot].overcount;
        std::optional<uint32_t> next = slot < 3 ? dirs_[slot].next : std::nullopt;
        // Unless overridden, only the Image directory links on, to the thumbnail directory if
        // there is one; the others end with 0. The EXIF and GPS directories are reached through
        // pointer entries instead.
        if (!next)
            next = slot == 0 && layout.offsets[kThumbnailSlot] ? *layout.offsets[kThumbnailSlot] : 0;

        put16(out, order_, static_cast<uint16_t>(entries.size() + (overcount ? 1 : 0)));
        // The long values start behind the last real entry and the link.
        uint32_t valueOffset = *layout.offsets[slot] + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        for (const Entry& entry : entries) {
            put16(out, order_, entry.tag);
            put16(out, order_, entry.type);
            put32(out, order_, entry.count);
            if (entry.value.size() <= 4) {
                // A short value sits at the front of the four-byte field and is filled up with
                // zeros behind, in either byte order.
                std::vector<uint8_t> field = entry.value;
                field.resize(4, 0);
                append(out, field);
                continue;
            }
            put32(out, order_, valueOffset);
            valueOffset += evenSize(entry.value.size());
        }
        put32(out, order_, *next);
        // This second pass must take the long values in the same order and with the same padding
        // as the first, since their offsets are already written.
        for (const Entry& entry : entries) {
            if (entry.value.size() <= 4)
                continue;
            append(out, entry.value);
            if (entry.value.size() % 2)
                out.push_back(0);
        }
    }
    if (!thumbnail_.empty()) {
        append(out, thumbnail_);
        if (thumbnail_.size() % 2)
            out.push_back(0);
    }
    return out;
}

// The six bytes mark the segment as EXIF. The marker and the length are left to encodeJpeg or
// JpegStream::segment.
std::vector<uint8_t> ExifBuilder::app1() const
{
    std::vector<uint8_t> out = { 'E', 'x', 'i', 'f', 0, 0 };
    append(out, tiff());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------------------------

namespace {

    // Scrambles the bits so that neighbouring inputs give unrelated outputs. Each step can be
    // undone, so two different inputs never give the same result; 0 stays 0, which is why next()
    // adds a constant first.
    uint32_t mix(uint32_t x)
    {
        x ^= x >> 16;
        x *= 0x7feb352dU;
        x ^= x >> 15;
        x *= 0x846ca68bU;
        x ^= x >> 16;
        return x;
    }

    struct Random {
        uint32_t state;
        uint32_t next() { return state = mix(state + 0x9e3779b9U); }
        // A bound of 0 or less gives 0 without drawing a number.
        int below(int bound) { return bound > 0 ? static_cast<int>(next() % static_cast<uint32_t>(bound)) : 0; }
    };

    uint8_t clampByte(int value)
    {
        return static_cast<uint8_t>(std::clamp(value, 0, 255));
    }

} // namespace

// The picture depends on the order of the draws from random: adding, removing or moving one
// changes everything drawn after it for the same seed. A width or height of 0 or less gives empty
// Pixels, which encodeJpeg refuses.
Pixels testPattern(int width, int height, uint32_t seed)
{
    Pixels pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    Random random { mix(seed ^ 0x5eed5eedU) };

    // Sky above a horizon, ground below, each a vertical gradient between two colours of the seed.
    int sky[2][3], ground[2][3];
    for (int i = 0; i < 3; ++i) {
        sky[0][i] = 40 + random.below(120);
        sky[1][i] = 150 + random.below(100);
        ground[0][i] = 30 + random.below(140);
        ground[1][i] = 10 + random.below(80);
    }
    // Between one and two thirds of the way down: 40 to 80 for a height of 120.
    const int horizon = height / 3 + random.below(height / 3 + 1);
    for (int y = 0; y < height; ++y) {
        const bool above = y < horizon;
        const int span = above ? std::max(1, horizon) : std::max(1, height - horizon);
        const int t = above ? y : y - horizon;
        const auto& colours = above ? sky : ground;
        int row[3];
        for (int i = 0; i < 3; ++i)
            row[i] = colours[0][i] + (colours[1][i] - colours[0][i]) * t / span;
        uint8_t* out = &pixels.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            // A fine grain, as a sensor's noise, so files have a camera-like size.
            const uint32_t grain
                = mix(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^ seed);
            // Brightens the picture from left to right, from -12 to at most 11.
            const int shade = (x * 24) / width - 12;
            for (int i = 0; i < 3; ++i)
                out[x * 3 + i] = clampByte(row[i] + shade + static_cast<int>((grain >> (i * 8)) % 17) - 8);
        }
    }

    const int unit = std::max(1, std::min(width, height));
    // Lays three parts of the colour over one part of what is there, so overlaps show through: 200
    // over 100 gives (100 + 600) / 4 = 175. It does not check x and y; the loops below keep them
    // inside the picture.
    auto paint = [&](int x, int y, const int colour[3]) {
        uint8_t* out = &pixels.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        for (int i = 0; i < 3; ++i)
            out[i] = clampByte((out[i] + colour[i] * 3) / 4);
    };
    // Discs.
    const int discs = 3 + random.below(4);
    for (int d = 0; d < discs; ++d) {
        const int cx = random.below(width), cy = random.below(height);
        // For a shorter side of 1200 the radius is 60 to 260. In a tiny picture it can be 0, which
        // paints a single pixel.
        const int r = unit / 20 + random.below(unit / 6 + 1);
        const int colour[3] = { random.below(256), random.below(256), random.below(256) };
        for (int y = std::max(0, cy - r); y < std::min(height, cy + r + 1); ++y) {
            for (int x = std::max(0, cx - r); x < std::min(width, cx + r + 1); ++x) {
                const int64_t dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= int64_t { r } * r)
                    paint(x, y, colour);
            }
        }
    }
    // Bars.
    const int bars = 2 + random.below(3);
    for (int b = 0; b < bars; ++b) {
        const int x0 = random.below(width), y0 = random.below(height);
        const int w = 1 + random.below(width / 2 + 1), h = 1 + random.below(height / 8 + 1);
        const int colour[3] = { random.below(256), random.below(256), random.below(256) };
        for (int y = y0; y < std::min(height, y0 + h); ++y) {
            for (int x = x0; x < std::min(width, x0 + w); ++x)
                paint(x, y, colour);
        }
    }
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// JPEG encoding
// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> encodeJpeg(
    const Pixels& pixels, int quality, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& segments)
{
    // The encoder takes the buffer's length on trust from width and height, so a mismatch would
    // make it read past the end.
    if (pixels.width <= 0 || pixels.height <= 0
        || pixels.rgb.size() != static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 3)
        throw std::invalid_argument("encodeJpeg: pixels do not match their size");
    for (const auto& [marker, payload] : segments) {
        // The segment's 16-bit length counts its own two bytes as well, and 65533 + 2 is the
        // largest number it holds.
        if (payload.size() > 65533)
            throw std::invalid_argument("encodeJpeg: segment payload over 65533 bytes");
    }

    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle)
        throw std::runtime_error("encodeJpeg: cannot start the encoder");
    // With a null pointer and a size of 0 the encoder allocates the buffer itself, and it must be
    // released with tjFree. It gets its owner before the result is checked, so that it is also
    // released when the check throws.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle.get(), pixels.rgb.data(), pixels.width, 0, pixels.height, TJPF_RGB, &jpeg,
        &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (failed != 0 || size < 2)
        throw std::runtime_error(std::string("encodeJpeg: ") + tjGetErrorStr2(handle.get()));

    // The encoder's output is cut after its first two bytes and the segments go in between,
    // because EXIF readers expect their segment right behind the start marker.
    std::vector<uint8_t> out(jpeg, jpeg + 2); // SOI
    for (const auto& [marker, payload] : segments) {
        out.push_back(0xFF);
        out.push_back(marker);
        const auto length = static_cast<uint16_t>(payload.size() + 2);
        // JPEG lengths have the high byte first, whatever byte order the EXIF block inside uses.
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
        append(out, payload);
    }
    out.insert(out.end(), jpeg + 2, jpeg + size);
    return out;
}

std::vector<uint8_t> geotaggedPhoto(int width, int height, double latitude, double longitude,
    const std::string& dateTime, ByteOrder order, uint32_t seed)
{
    ExifBuilder exif(order);
    exif.dateTime(dateTime).gpsPosition(latitude, longitude);
    return encodeJpeg(testPattern(width, height, seed), 85, { { 0xE1, exif.app1() } });
}

namespace {

    // Takes the nearest pixel up and to the left without blending: from 1200 rows to 120, row 119
    // reads row 1190. The proportions are not kept, so a source of another shape comes out
    // stretched.
    Pixels scaledDown(const Pixels& pixels, int width, int height)
    {
        Pixels small;
        small.width = width;
        small.height = height;
        small.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        for (int y = 0; y < height; ++y) {
            const int sy = static_cast<int>(static_cast<int64_t>(y) * pixels.height / height);
            for (int x = 0; x < width; ++x) {
                const int sx = static_cast<int>(static_cast<int64_t>(x) * pixels.width / width);
                const size_t from
                    = (static_cast<size_t>(sy) * static_cast<size_t>(pixels.width) + static_cast<size_t>(sx)) * 3;
                const size_t to = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                std::copy_n(&pixels.rgb[from], 3, &small.rgb[to]);
            }
        }
        return small;
    }

} // namespace

std::vector<uint8_t> cameraPhoto(const CameraPhoto& photo)
{
    const Pixels pixels = testPattern(photo.width, photo.height, photo.seed);
    ExifBuilder exif(photo.order);
    exif.ascii(Directory::Image, ExifTag::Make, std::string("Orvelo") + '\0')
        .ascii(Directory::Image, ExifTag::Model, std::string("Photo Writer") + '\0')
        .dateTime(photo.dateTime)
        .undefined(Directory::Exif, ExifTag::ExifVersion, { '0', '2', '2', '1' })
        .ascii(Directory::Exif, ExifTag::DateTimeOriginal, photo.dateTime + std::string(1, '\0'))
        // A maker's private block, which readers must carry without parsing.
        .undefined(Directory::Exif, ExifTag::MakerNote, std::vector<uint8_t>(64, 0xA5))
        .gpsPosition(photo.latitude, photo.longitude)
        .thumbnail(encodeJpeg(scaledDown(pixels, 160, 120), 75));
    return encodeJpeg(pixels, photo.quality, { { 0xE1, exif.app1() } });
}

// ---------------------------------------------------------------------------------------------
// JpegStream
// ---------------------------------------------------------------------------------------------

JpegStream& JpegStream::soi()
{
    return raw({ 0xFF, 0xD8 });
}

JpegStream& JpegStream::segment(uint8_t marker, const std::vector<uint8_t>& payload)
{
    return segmentWithLength(marker, static_cast<uint16_t>(payload.size() + 2), payload);
}

// Writes the length field as given, even when it disagrees with the payload, so that a stream with
// a false length can be made.
JpegStream& JpegStream::segmentWithLength(uint8_t marker, uint16_t lengthField, const std::vector<uint8_t>& payload)
{
    raw({ 0xFF, marker, static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField) });
    return raw(payload);
}

JpegStream& JpegStream::sos()
{
    // Three components, each with its table pair, the full spectral range; then scan data.
    segment(0xDA, { 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0 });
    // Inside scan data 0xFF 0x00 stands for a plain 0xFF byte and not for a marker, so a reader
    // looking for the next marker has to step over it.
    return raw({ 0x12, 0x34, 0xFF, 0x00, 0x56 });
}

JpegStream& JpegStream::eoi()
{
    return raw({ 0xFF, 0xD9 });
}

// Everything in the stream is appended here in the order of the calls, and nothing checks that
// order, so streams that are cut short or out of order can be built too.
JpegStream& JpegStream::raw(const std::vector<uint8_t>& bytes)
{
    append(bytes_, bytes);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // An existing file is emptied on opening. The pointer closes the file if a write error throws.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw std::runtime_error("writeFile: cannot open " + path + ": " + std::strerror(errno));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw std::runtime_error("writeFile: cannot write " + path + ": " + std::strerror(errno));
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // release() keeps the pointer from closing the file a second time.
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("writeFile: cannot finish " + path + ": " + std::strerror(errno));
}

} // namespace photowriter
