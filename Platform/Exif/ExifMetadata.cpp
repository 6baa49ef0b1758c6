#include "Exif/ExifCursor.h"
#include "Exif/ExifDebug.h"
#include "Exif/ExifReader.h"
#include "Foundation/NSLog.h"

#include <deque>
#include <set>
#include <utility>

namespace {

constexpr uint16_t kExifPointerTag = 34665;
constexpr uint16_t kGpsPointerTag = 34853;

constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeSRational = 10;

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kEntrySize = 12;

// TIFF 6.0, section 2, "Types": BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT,
// SLONG, SRATIONAL, FLOAT, DOUBLE are types 1 to 12. Any other type has no known size, so its
// value cannot be located: 0.
uint32_t typeSize(uint16_t type)
{
    static constexpr uint8_t sizes[] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8 };
    return type < sizeof sizes ? sizes[type] : 0;
}

// EXIF 2.32, 4.6.3 to 4.6.6: the tags that the EXIF directory holds (34665's target), and the
// GPS tags 0 to 26 that the GPS directory holds (34853's target).
struct TagRange {
    uint16_t first, last;
};
// clang-format off
constexpr TagRange kExifDirectoryTags[] = {
    {33434, 33434}, {33437, 33437}, {34850, 34850}, {34852, 34852}, {34855, 34856}, {34864, 34869},
    {36864, 36864}, {36867, 36868}, {36880, 36882}, {37121, 37122}, {37377, 37386}, {37396, 37396},
    {37500, 37500}, {37510, 37510}, {37520, 37522}, {37888, 37893}, {40960, 40965}, {41483, 41484},
    {41486, 41488}, {41492, 41493}, {41495, 41495}, {41728, 41730}, {41985, 41996}, {42016, 42016},
    {42032, 42037}, {42080, 42082}, {42240, 42240},
};
// clang-format on
constexpr uint16_t kLastGpsTag = 26;

const char* kindName(int kind)
{
    static const char* const names[] = { "image", "EXIF", "GPS" };
    return names[kind];
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Reading the directories
// -------------------------------------------------------------------------------------------------

namespace {

// One directory as the walk reads it.
struct DirectoryRead {
    uint32_t entryCount = 0; // whole entries within the block, the count's extra one left out
    uint32_t next = 0; // the next-directory offset, 0 when there is none or it cannot be read
};

// TIFF 6.0, section 2, "Image File Directory": a 2-byte count, that many 12-byte entries (tag,
// type, count, value or offset), then the 4-byte offset of the next directory. Entries that run
// past the block are left out, and then there is no next offset. Some cameras count one entry
// too many: when the last counted entry has tag 0, it is no entry, and the next-directory offset
// begins where it begins.
std::optional<DirectoryRead> readDirectory(ExifCursor& cursor, uint32_t offset)
{
    cursor.seek(offset);
    const uint16_t count = cursor.u16();
    if (!cursor)
        return std::nullopt;

    DirectoryRead read;
    const uint64_t first = uint64_t { offset } + 2;
    for (uint32_t index = 0; index < count; ++index) {
        const uint64_t entry = first + uint64_t { index } * kEntrySize;
        if (!cursor.contains(entry, 2))
            return read;
        cursor.seek(entry);
        const uint16_t tag = cursor.u16();
        if (index + 1 == count && tag == 0) {
            cursor.seek(entry);
            const uint32_t next = cursor.u32();
            read.next = cursor ? next : 0;
            return read;
        }
        if (!cursor.contains(entry, kEntrySize))
            return read;
        ++read.entryCount;
    }
    const uint64_t nextField = first + uint64_t { count } * kEntrySize;
    if (cursor.contains(nextField, 4)) {
        cursor.seek(nextField);
        read.next = cursor.u32();
    }
    return read;
}

} // namespace

// TIFF 6.0, section 2, "Image File Header": bytes 0-1 are "II" (little-endian) or "MM"
// (big-endian), bytes 2-3 the number 42, bytes 4-7 the offset of the first image directory, which
// cannot lie inside the header. The image directories form a chain through their next offsets;
// the EXIF (34665) and GPS (34853) pointers, each a LONG with count 1, lead to the sub-directories.
// The walk goes breadth first from the first image directory, so its pointers win over any found
// later; it keeps the first directory of each kind, enters an offset once per kind (a chain that
// points back ends there, and a GPS directory sharing an offset with another kind is still read),
// and reads no more entries in all than the block has bytes, so a hostile chain costs linear time.
void ExifMetadata::readTiff(std::vector<uint8_t> tiff)
{
    tiff_ = std::move(tiff);
    ExifCursor cursor(tiff_, false);
    const uint8_t order0 = cursor.u8(), order1 = cursor.u8();
    if (!cursor || order0 != order1 || (order0 != 'I' && order0 != 'M')) {
        if (ExifReaderDebug)
            NSLog("ExifReader: TIFF block of %zu bytes has no byte-order mark", tiff_.size());
        return;
    }
    bigEndian_ = order0 == 'M';
    cursor.setBigEndian(bigEndian_);
    const uint16_t magic = cursor.u16();
    const uint32_t firstOffset = cursor.u32();
    if (!cursor || magic != 42 || firstOffset < kHeaderSize) {
        if (ExifReaderDebug)
            NSLog("ExifReader: TIFF header unreadable (magic %u, first directory at %u, block of %zu bytes)", magic,
                firstOffset, tiff_.size());
        return;
    }

    std::deque<std::pair<uint32_t, Kind>> pending = { { firstOffset, Image } };
    std::set<std::pair<uint32_t, Kind>> visited;
    uint64_t entryBudget = tiff_.size();
    while (!pending.empty()) {
        const auto [offset, kind] = pending.front();
        pending.pop_front();
        if (kind != Image && directories_[kind])
            continue;
        if (!visited.insert({ offset, kind }).second) {
            if (ExifReaderDebug)
                NSLog("ExifReader: %s directory at %u already read", kindName(kind), offset);
            continue;
        }
        ExifCursor reader(tiff_, bigEndian_);
        const std::optional<DirectoryRead> read = readDirectory(reader, offset);
        if (!read) {
            if (ExifReaderDebug)
                NSLog("ExifReader: %s directory at %u lies outside the block of %zu bytes", kindName(kind), offset,
                    tiff_.size());
            continue;
        }
        if (read->entryCount + 1 > entryBudget) {
            if (ExifReaderDebug)
                NSLog("ExifReader: directories read up to the block's size; %s directory at %u left out",
                    kindName(kind), offset);
            return;
        }
        entryBudget -= read->entryCount + 1;
        if (ExifReaderDebug)
            NSLog("ExifReader: %s directory at %u: %u entries, next at %u", kindName(kind), offset, read->entryCount,
                read->next);
        if (!directories_[kind])
            directories_[kind] = DirectoryRef { offset, read->entryCount };
        if (kind != Image)
            continue;

        for (uint32_t index = 0; index < read->entryCount; ++index) {
            reader.seek(uint64_t { offset } + 2 + uint64_t { index } * kEntrySize);
            const uint16_t tag = reader.u16();
            const uint16_t type = reader.u16();
            const uint32_t count = reader.u32();
            const uint32_t target = reader.u32();
            if (!reader || type != kTypeLong || count != 1)
                continue;
            if (tag == kExifPointerTag)
                pending.push_back({ target, Exif });
            else if (tag == kGpsPointerTag)
                pending.push_back({ target, Gps });
        }
        if (read->next != 0)
            pending.push_back({ read->next, Image });
    }
}

// -------------------------------------------------------------------------------------------------
// Lookups
// -------------------------------------------------------------------------------------------------

std::optional<ExifMetadata::EntryRef> ExifMetadata::findIn(Kind kind, uint16_t tag) const
{
    if (!directories_[kind])
        return std::nullopt;
    const DirectoryRef& directory = *directories_[kind];
    ExifCursor cursor(tiff_, bigEndian_);
    for (uint32_t index = 0; index < directory.entryCount; ++index) {
        const uint64_t entry = uint64_t { directory.offset } + 2 + uint64_t { index } * kEntrySize;
        cursor.seek(entry);
        if (cursor.u16() != tag)
            continue;
        const uint16_t type = cursor.u16();
        const uint32_t count = cursor.u32();
        if (!cursor)
            return std::nullopt;
        return EntryRef { type, count, static_cast<uint32_t>(entry) };
    }
    return std::nullopt;
}

std::optional<ExifMetadata::EntryRef> ExifMetadata::find(int32_t tag) const
{
    if (tag < 0 || tag > 0xFFFF)
        return std::nullopt;
    const auto number = static_cast<uint16_t>(tag);
    if (std::optional<EntryRef> own = findIn(Image, number))
        return own;
    if (number <= kLastGpsTag)
        return findIn(Gps, number);
    for (const TagRange& range : kExifDirectoryTags) {
        if (number >= range.first && number <= range.last)
            return findIn(Exif, number);
    }
    return std::nullopt;
}

// TIFF 6.0, section 2, "Value/Offset": a value of at most 4 bytes (count times the type's size)
// stands in the entry's last 4 bytes, left-justified; a longer one is at the offset those bytes
// hold.
std::optional<std::span<const uint8_t>> ExifMetadata::valueBytes(const EntryRef& entry) const
{
    const uint32_t size = typeSize(entry.type);
    if (size == 0)
        return std::nullopt;
    const uint64_t total = uint64_t { entry.count } * size;
    ExifCursor cursor(tiff_, bigEndian_);
    cursor.seek(uint64_t { entry.offset } + 8);
    if (total > 4)
        cursor.seek(cursor.u32());
    std::span<const uint8_t> bytes = cursor.bytes(total);
    if (!cursor)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> ExifMetadata::textForTag(int32_t tag) const
{
    const std::optional<EntryRef> entry = find(tag);
    if (!entry || entry->type != kTypeAscii)
        return std::nullopt;
    const std::optional<std::span<const uint8_t>> bytes = valueBytes(*entry);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<ExifGpsValue> ExifMetadata::gpsValueForTag(int32_t tag) const
{
    const std::optional<EntryRef> entry = find(tag);
    if (!entry || (entry->type != kTypeRational && entry->type != kTypeSRational) || entry->count < 3)
        return std::nullopt;
    const std::optional<std::span<const uint8_t>> bytes = valueBytes(*entry);
    if (!bytes)
        return std::nullopt;
    ExifCursor cursor(*bytes, bigEndian_);
    auto fraction = [&cursor] {
        const auto numerator = static_cast<int32_t>(cursor.u32());
        const auto denominator = static_cast<int32_t>(cursor.u32());
        return ExifFraction { numerator, denominator };
    };
    ExifGpsValue value;
    value.degrees = fraction();
    value.minutes = fraction();
    value.seconds = fraction();
    return value;
}
