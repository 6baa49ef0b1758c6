#pragma once
// The project's own writer of JPEG files with EXIF blocks, for the tests, the demo and the
// benchmarks.
//
// ExifBuilder lays out a TIFF block field by field in either byte order: the first image
// directory, the EXIF and GPS sub-directories (with their pointers in the first directory when
// they hold entries), an optional thumbnail directory, and the values that do not fit in an entry.
// Any entry may be malformed on purpose: its count, type and value bytes go out exactly as given.
// encodeJpeg makes real baseline JPEG pixels with libjpeg-turbo and puts the caller's APPn
// segments right after the start-of-image marker. JpegStream builds a byte stream segment by
// segment, length fields included, for the files no encoder would write.
//
// Everything here is plain value code: no shared state, usable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace photowriter {

enum class ByteOrder { Intel, Motorola }; // "II" / "MM"
enum class Directory { Image, Exif, Gps }; // IFD0, EXIF sub-IFD (34665), GPS sub-IFD (34853)

/// TIFF field type codes.
struct TiffType {
    static constexpr uint16_t Byte = 1;
    static constexpr uint16_t Ascii = 2;
    static constexpr uint16_t Short = 3;
    static constexpr uint16_t Long = 4;
    static constexpr uint16_t Rational = 5;
    static constexpr uint16_t SByte = 6;
    static constexpr uint16_t Undefined = 7;
    static constexpr uint16_t SShort = 8;
    static constexpr uint16_t SLong = 9;
    static constexpr uint16_t SRational = 10;
    static constexpr uint16_t Float = 11;
    static constexpr uint16_t Double = 12;
};

/// Tag numbers the writer itself uses.
struct ExifTag {
    static constexpr uint16_t Make = 271;
    static constexpr uint16_t Model = 272;
    static constexpr uint16_t DateTime = 306;
    static constexpr uint16_t ExifPointer = 34665;
    static constexpr uint16_t GpsPointer = 34853;
    static constexpr uint16_t ExifVersion = 36864;
    static constexpr uint16_t DateTimeOriginal = 36867;
    static constexpr uint16_t MakerNote = 37500;
    static constexpr uint16_t GpsVersion = 0;
    static constexpr uint16_t GpsLatitudeRef = 1;
    static constexpr uint16_t GpsLatitude = 2;
    static constexpr uint16_t GpsLongitudeRef = 3;
    static constexpr uint16_t GpsLongitude = 4;
};

struct Rational {
    uint32_t numerator;
    uint32_t denominator;
}; // raw 32-bit words (4294967295 allowed)

/// One directory entry. value holds the bytes exactly as stored, already in the file's byte order.
/// A value of at most 4 bytes goes in the entry's value field itself (so a malformed entry can
/// carry any offset there); a longer one goes out of line and the field holds its offset.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;
};

/// Values in a byte order, for building raw entries.
std::vector<uint8_t> encode16(ByteOrder order, const std::vector<uint16_t>& values);
std::vector<uint8_t> encode32(ByteOrder order, const std::vector<uint32_t>& values);
std::vector<uint8_t> encodeRationals(ByteOrder order, const std::vector<Rational>& values);

class ExifBuilder {
public:
    explicit ExifBuilder(ByteOrder order = ByteOrder::Intel);

    ByteOrder order() const { return order_; }

    /// Tag 306 in the first image directory: ASCII, the text and one NUL.
    ExifBuilder& dateTime(const std::string& text);
    /// An ASCII entry whose stored bytes are exactly storedBytes (the caller decides the NULs).
    ExifBuilder& ascii(Directory dir, uint16_t tag, const std::string& storedBytes);
    ExifBuilder& rationals(Directory dir, uint16_t tag, const std::vector<Rational>& values);
    ExifBuilder& srationals(Directory dir, uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& values);
    ExifBuilder& shorts(Directory dir, uint16_t tag, const std::vector<uint16_t>& values);
    ExifBuilder& longs(Directory dir, uint16_t tag, const std::vector<uint32_t>& values);
    ExifBuilder& undefined(Directory dir, uint16_t tag, const std::vector<uint8_t>& bytes);
    /// GPS tags 1 (ref and NUL) and 2.
    ExifBuilder& gpsLatitude(const std::string& ref, Rational deg, Rational min, Rational sec);
    /// GPS tags 3 (ref and NUL) and 4.
    ExifBuilder& gpsLongitude(const std::string& ref, Rational deg, Rational min, Rational sec);
    /// GPS version 2.2 and tags 1 to 4 as a camera writes them: N/S and E/W, whole degrees, whole
    /// minutes and seconds in hundredths.
    ExifBuilder& gpsPosition(double latitude, double longitude);
    /// Anything, malformed included; entries stand in the order they were added.
    ExifBuilder& entry(Directory dir, Entry raw);

    /// Writes the directory's entry count one too large, as some cameras do: the next-directory
    /// offset then stands where the extra entry would begin (and reads as its tag 0 when zero).
    ExifBuilder& overcount(Directory dir);
    /// The directory's next-directory offset, in place of the one the layout gives (0, or the
    /// thumbnail directory's for the first image directory).
    ExifBuilder& nextDirectory(Directory dir, uint32_t offset);
    /// A second image directory (IFD1) after the first, describing this JPEG thumbnail, which is
    /// stored out of line as a camera stores it.
    ExifBuilder& thumbnail(std::vector<uint8_t> jpeg);

    /// The TIFF block: header, IFD0 (with 34665/34853 pointers when those directories have
    /// entries), the sub-directories, the thumbnail directory, and out-of-line values.
    std::vector<uint8_t> tiff() const;
    /// "Exif\0\0" followed by tiff(): an APP1 payload.
    std::vector<uint8_t> app1() const;

    /// Where a directory starts in tiff(), counted from the TIFF header; none when it is not
    /// written (a sub-directory without entries). The first image directory is always at 8.
    std::optional<uint32_t> directoryOffset(Directory dir) const;

private:
    struct DirectoryContent {
        std::vector<Entry> entries;
        bool overcount = false;
        std::optional<uint32_t> next;
    };
    const DirectoryContent& content(Directory dir) const { return dirs_[static_cast<int>(dir)]; }
    DirectoryContent& content(Directory dir) { return dirs_[static_cast<int>(dir)]; }

    struct Layout;
    Layout layout() const;

    ByteOrder order_;
    DirectoryContent dirs_[3];
    std::vector<uint8_t> thumbnail_;
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top-down
};

/// Visible, varied content from a seed: a sky-to-ground gradient, a few discs and bars, and a fine
/// grain that gives the file a camera-like size.
Pixels testPattern(int width, int height, uint32_t seed);

/// A real baseline JPEG (4:2:0) of the pixels, made by libjpeg-turbo, with the given APPn segments
/// inserted right after SOI, each as {marker byte (e.g. 0xE1), payload}. Throws
/// std::invalid_argument for pixels that do not fit their size or a payload over 65533 bytes, and
/// std::runtime_error when the encoder fails.
std::vector<uint8_t> encodeJpeg(
    const Pixels& pixels, int quality = 85, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& segments = {});

/// A JPEG with DateTime (tag 306) and a GPS position, as the scan's tests and the demo need.
std::vector<uint8_t> geotaggedPhoto(int width, int height, double latitude, double longitude,
    const std::string& dateTime, ByteOrder order = ByteOrder::Intel, uint32_t seed = 1);

/// A photo as a camera writes one: Make, Model, DateTime, an EXIF directory with the original date,
/// the GPS position and a 160 by 120 thumbnail in IFD1.
struct CameraPhoto {
    int width = 4000;
    int height = 3000;
    double latitude = 0;
    double longitude = 0;
    std::string dateTime = "2009:06:14 12:00:00";
    ByteOrder order = ByteOrder::Intel;
    uint32_t seed = 1;
    int quality = 92;
};
std::vector<uint8_t> cameraPhoto(const CameraPhoto& photo);

/// A JPEG byte stream built segment by segment, for files no encoder writes: any marker, any
/// length field, fill bytes, junk.
class JpegStream {
public:
    JpegStream& soi();
    /// FF, marker, the big-endian length (payload size + 2), the payload.
    JpegStream& segment(uint8_t marker, const std::vector<uint8_t>& payload);
    /// FF, marker, the given length field, then the payload, whatever the length says.
    JpegStream& segmentWithLength(uint8_t marker, uint16_t lengthField, const std::vector<uint8_t>& payload);
    /// An APP1 segment with this payload (e.g. ExifBuilder::app1()).
    JpegStream& app1(const std::vector<uint8_t>& payload) { return segment(0xE1, payload); }
    /// A minimal start-of-scan header and a few bytes of entropy-coded data.
    JpegStream& sos();
    JpegStream& eoi();
    JpegStream& raw(const std::vector<uint8_t>& bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

/// Writes the bytes to path, replacing the file. Throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace photowriter
