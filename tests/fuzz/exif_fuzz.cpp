// Fuzzes the EXIF reader: any bytes as a JPEG file, scanned from memory and through a data object
// the way the photo scan reads a file, then every lookup the scan makes and a few more.

#include "Exif/ExifReader.h"
#include "Foundation/NSData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// Tags the scan asks for, the pointers, a MakerNote, and the edges of the GPS range and of 16 bits.
constexpr int32_t kTags[] = { 306, 1, 3, 2, 4, 0, 26, 27, 36867, 37500, 34665, 34853, 65535, -1, 65536 + 306 };

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a == b;
}

bool sameFraction(const ExifFraction& a, const ExifFraction& b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

bool sameGps(const std::optional<ExifGpsValue>& a, const std::optional<ExifGpsValue>& b)
{
    if (!a || !b)
        return !a && !b;
    return sameFraction(a->degrees, b->degrees) && sameFraction(a->minutes, b->minutes)
        && sameFraction(a->seconds, b->seconds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExifReader fromBytes;
    fromBytes.scanJpegBytes({ data, size });
    ExifReader fromData;
    fromData.scanJpegData(*NSData::dataWithBytes(data, size));

    for (int32_t tag : kTags) {
        const std::optional<std::string> text = fromBytes.metadata().textForTag(tag);
        const std::optional<ExifGpsValue> gps = fromBytes.metadata().gpsValueForTag(tag);
        // A value is part of the input: it can never be longer.
        if (text && text->size() > size)
            __builtin_trap();
        // Both ways of reading the same bytes must agree.
        if (!sameText(text, fromData.metadata().textForTag(tag))
            || !sameGps(gps, fromData.metadata().gpsValueForTag(tag)))
            __builtin_trap();
        if (gps) {
            // What the scan does with a value: each fraction as a double quotient.
            volatile double degrees = double(gps->degrees.numerator) / gps->degrees.denominator;
            (void)degrees;
        }
    }
    return 0;
}
