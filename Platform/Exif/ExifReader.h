#pragma once
// The EXIF metadata reader: finds a JPEG's EXIF block and answers lookups by tag number.
//
// scanJpegData walks the JPEG's marker segments up to the first start-of-scan, takes the first
// APP1 segment whose payload begins with "Exif", and keeps a copy of that segment's TIFF block
// (at most 64 KiB), so a file's data object is asked only for its first segments. The TIFF block's
// directories are read in either byte order: the first image directory, the chain of image
// directories after it, and the EXIF (34665) and GPS (34853) sub-directories they point at.
//
// Bad data is never an error for the caller: whatever cannot be found or read is absent. Every
// read is bounded by the block, a directory is entered once per kind, and nothing allocated is
// larger than the block.
//
// A reader and its metadata are plain values used by one thread at a time; the metadata stays
// valid until the reader scans again or is destroyed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class NSData;

/// A TIFF rational: the stored 32-bit numerator and denominator, both taken as signed.
struct ExifFraction {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

/// A GPS coordinate as stored: three rationals.
struct ExifGpsValue {
    ExifFraction degrees, minutes, seconds;
};

class ExifMetadata {
public:
    /// The value of an ASCII entry: every stored byte, terminating NUL included, untrimmed (empty
    /// for a count of 0). None when the tag is absent or its entry is not ASCII or not readable.
    std::optional<std::string> textForTag(int32_t tag) const;

    /// The first three values of a RATIONAL or SRATIONAL entry with a count of at least 3. None
    /// otherwise.
    std::optional<ExifGpsValue> gpsValueForTag(int32_t tag) const;

    // A tag is looked up first among the first image directory's own entries, then in the
    // directory it belongs to (GPS tags 0 to 26 in the GPS directory, the EXIF standard's EXIF
    // tags in the EXIF directory). The first entry found for the tag is the one that answers.

private:
    friend class ExifReader;

    enum Kind { Image = 0, Exif = 1, Gps = 2, KindCount = 3 };
    struct DirectoryRef {
        uint32_t offset = 0; // of the entry count, from the TIFF header
        uint32_t entryCount = 0; // entries that lie wholly within the block
    };
    struct EntryRef {
        uint16_t type = 0;
        uint32_t count = 0;
        uint32_t offset = 0; // of the entry, from the TIFF header
    };

    /// Reads the TIFF block's header and directories; the block becomes this metadata's own.
    void readTiff(std::vector<uint8_t> tiff);
    std::optional<EntryRef> find(int32_t tag) const;
    std::optional<EntryRef> findIn(Kind kind, uint16_t tag) const;
    /// The entry's stored value: inline or out of line; none when its type is unknown or the value
    /// does not lie wholly within the block.
    std::optional<std::span<const uint8_t>> valueBytes(const EntryRef& entry) const;

    std::vector<uint8_t> tiff_;
    bool bigEndian_ = false;
    std::optional<DirectoryRef> directories_[KindCount];
};

class ExifReader {
public:
    /// Scans a JPEG file's bytes, reading only its segments up to the EXIF block.
    void scanJpegData(const NSData& data);
    /// The same for bytes in memory.
    void scanJpegBytes(std::span<const uint8_t> bytes);

    /// What the last scan found; empty (every lookup absent) before the first scan.
    const ExifMetadata& metadata() const { return metadata_; }

private:
    ExifMetadata metadata_;
};
