#include "Exif/ExifReader.h"

#include "Exif/ExifDebug.h"
#include "Foundation/NSData.h"
#include "Foundation/NSLog.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the marker walk reads from: a file's data object, asked for a few bytes at a time, or
// bytes in memory.
class JpegSource {
public:
    explicit JpegSource(const NSData& data)
        : data_(&data)
        , length_(data.length())
    {
    }
    explicit JpegSource(std::span<const uint8_t> bytes)
        : bytes_(bytes)
        , length_(bytes.size())
    {
    }

    uint64_t length() const { return length_; }

    /// Copies up to count bytes at offset; returns how many there were.
    size_t read(uint8_t* out, uint64_t offset, size_t count) const
    {
        if (data_)
            return data_->getBytes(out, offset, count);
        if (offset >= bytes_.size())
            return 0;
        const size_t available = std::min<uint64_t>(count, bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, available);
        return available;
    }

    /// Whether count bytes at offset could be read into out.
    bool readExactly(uint8_t* out, uint64_t offset, size_t count) const { return read(out, offset, count) == count; }

private:
    const NSData* data_ = nullptr;
    std::span<const uint8_t> bytes_;
    uint64_t length_;
};

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kTEM = 0x01;

// "Exif" and two pad bytes come before the TIFF block.
constexpr size_t kExifHeaderSize = 6;

bool isStandalone(uint8_t marker)
{
    return marker == kTEM || (marker >= 0xD0 && marker <= kSOI) || marker == kEOI;
}

// ITU-T T.81, B.1.1.2-B.1.1.4 and B.2.1: the file begins with SOI; then each marker is 0xFF and
// a code, after any number of 0xFF fill bytes. TEM, RSTm, SOI and EOI stand alone; every other
// marker heads a segment whose 2-byte big-endian length counts itself and the payload. Header
// segments end at the first SOS. The EXIF block is the first APP1 segment whose payload begins
// with "Exif"; its TIFF block follows the 6-byte EXIF header. Returns the TIFF block's bytes as far
// as the file holds them, or nothing.
std::vector<uint8_t> exifBlock(const JpegSource& source)
{
    uint8_t two[2];
    if (!source.readExactly(two, 0, 2) || two[0] != kMarkerPrefix || two[1] != kSOI) {
        if (ExifReaderDebug)
            NSLog("ExifReader: no SOI marker at offset 0");
        return {};
    }
    uint64_t position = 2;
    for (;;) {
        uint8_t byte = 0;
        if (!source.readExactly(&byte, position, 1) || byte != kMarkerPrefix) {
            if (ExifReaderDebug)
                NSLog("ExifReader: no marker at offset %llu", static_cast<unsigned long long>(position));
            return {};
        }
        while (byte == kMarkerPrefix) {
            ++position;
            if (!source.readExactly(&byte, position, 1)) {
                if (ExifReaderDebug)
                    NSLog("ExifReader: data ends in fill bytes at offset %llu",
                        static_cast<unsigned long long>(position));
                return {};
            }
        }
        const uint8_t marker = byte;
        const uint64_t markerOffset = position - 1;
        ++position;
        if (marker == 0x00) {
            if (ExifReaderDebug)
                NSLog("ExifReader: stuffed byte where a marker belongs at offset %llu",
                    static_cast<unsigned long long>(markerOffset));
            return {};
        }
        if (marker == kSOS || marker == kEOI) {
            if (ExifReaderDebug)
                NSLog("ExifReader: no EXIF block before marker 0x%02X at offset %llu", marker,
                    static_cast<unsigned long long>(markerOffset));
            return {};
        }
        if (isStandalone(marker))
            continue;

        if (!source.readExactly(two, position, 2)) {
            if (ExifReaderDebug)
                NSLog("ExifReader: segment 0x%02X at offset %llu has no length", marker,
                    static_cast<unsigned long long>(markerOffset));
            return {};
        }
        const uint16_t length = static_cast<uint16_t>(two[0] << 8 | two[1]);
        if (length < 2) {
            if (ExifReaderDebug)
                NSLog("ExifReader: segment 0x%02X at offset %llu has length %u", marker,
                    static_cast<unsigned long long>(markerOffset), length);
            return {};
        }
        const uint64_t payloadOffset = position + 2;
        const size_t payloadSize = length - 2u;
        position += length;

        uint8_t header[4];
        if (marker != kAPP1 || payloadSize < sizeof header || !source.readExactly(header, payloadOffset, sizeof header)
            || std::memcmp(header, "Exif", sizeof header) != 0)
            continue;

        // The segment may run past the end of a truncated file: keep what there is.
        if (payloadSize <= kExifHeaderSize)
            return {};
        std::vector<uint8_t> tiff(payloadSize - kExifHeaderSize);
        tiff.resize(source.read(tiff.data(), payloadOffset + kExifHeaderSize, tiff.size()));
        if (ExifReaderDebug)
            NSLog("ExifReader: EXIF block at offset %llu, TIFF block of %zu bytes (segment says %zu)",
                static_cast<unsigned long long>(markerOffset), tiff.size(), payloadSize - kExifHeaderSize);
        return tiff;
    }
}

} // namespace

void ExifReader::scanJpegData(const NSData& data)
{
    metadata_ = ExifMetadata();
    metadata_.readTiff(exifBlock(JpegSource(data)));
}

void ExifReader::scanJpegBytes(std::span<const uint8_t> bytes)
{
    metadata_ = ExifMetadata();
    metadata_.readTiff(exifBlock(JpegSource(bytes)));
}
