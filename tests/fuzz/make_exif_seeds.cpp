// Writes the EXIF fuzzer's seed files into a folder: photos as the writer makes them in both byte
// orders, and the quirky and malformed shapes that readers have been broken by, so that the fuzzer
// starts from inputs that reach deep into the reader.
//
// Usage: exif_fuzz_seeds FOLDER

#include "photowriter/PhotoWriter.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using namespace photowriter;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the string from the terminator-ended text and then appends a NUL that counts towards
// size(): nul("abc") holds 4 bytes, so the NUL is written into the EXIF value as data.
std::string nul(const char* text)
{
    return std::string(text) + '\0';
}

// TIFF offsets count from the byte after this six-byte identifier, so offset 8 is byte 14 of the
// payload.
Bytes exifPayload(const Bytes& tiff)
{
    Bytes payload = { 'E', 'x', 'i', 'f', 0, 0 };
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

// A bare marker sequence with no tables, frame or scan data: enough for a reader of segments, but
// not a picture that can be decoded.
Bytes jpegWithTiff(const Bytes& tiff)
{
    return JpegStream().soi().app1(exifPayload(tiff)).sos().eoi().bytes();
}

// Returned by value, so each caller can extend or spoil its own copy. The two dates differ by ten
// seconds, which shows which of the tags was read.
ExifBuilder photoExif(ByteOrder order)
{
    ExifBuilder exif(order);
    exif.dateTime("2009:06:14 12:34:56")
        .ascii(Directory::Exif, 36867, nul("2009:06:14 12:34:50"))
        .gpsPosition(48.8584, -2.2945);
    return exif;
}

Bytes u16(ByteOrder order, uint16_t value)
{
    return encode16(order, { value });
}

Bytes u32(ByteOrder order, uint32_t value)
{
    return encode32(order, { value });
}

// Nothing is aligned or padded, so offsets passed as parts must be worked out by hand from the
// sizes before them.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

const char* orderName(ByteOrder order)
{
    return order == ByteOrder::Intel ? "ii" : "mm";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::pair<std::string, Bytes>> seeds;
    // The name becomes the file name, so it must be unique; inside the loop the "ii" or "mm"
    // prefix keeps the two byte orders apart.
    auto add = [&seeds](std::string name, Bytes bytes) { seeds.emplace_back(std::move(name), std::move(bytes)); };

    for (ByteOrder order : { ByteOrder::Intel, ByteOrder::Motorola }) {
        const std::string o = orderName(order);
        const Bytes tiff = photoExif(order).tiff();
        add(o + "-photo", jpegWithTiff(tiff));
        add(o + "-real-jpeg", geotaggedPhoto(16, 16, -33.8568, 151.2153, "2009:06:14 12:00:00", order, 2));
        CameraPhoto camera;
        camera.width = 32;
        camera.height = 24;
        camera.order = order;
        camera.quality = 50;
        add(o + "-camera", cameraPhoto(camera));

        // Quirks cameras write.
        for (Directory dir : { Directory::Image, Directory::Exif, Directory::Gps })
            add(o + "-overcount-" + std::to_string(static_cast<int>(dir)),
                jpegWithTiff(ExifBuilder(photoExif(order)).overcount(dir).tiff()));
        // Zero denominators, 0/0 included, and numbers from 0x80000000 up, which turn negative if
        // read as signed 32-bit.
        add(o + "-rationals-edge",
            jpegWithTiff(ExifBuilder(order)
                             .gpsLatitude("S", { 0, 0 }, { 1, 0 }, { 0x80000000u, 4294967295u })
                             .gpsLongitude("W", { 4294967295u, 1 }, { 0, 1 }, { 1, 0x80000000u })
                             .tiff()));
        // TIFF keeps values of up to four bytes inside the entry: "abc" with its NUL just fits,
        // while "abcd" with its NUL takes five and has to be stored elsewhere. "E\0W\0" needs the
        // explicit length, or the string would end at its first NUL.
        add(o + "-texts",
            jpegWithTiff(ExifBuilder(order)
                             .ascii(Directory::Image, 306, "no nul")
                             .ascii(Directory::Gps, 1, "")
                             .ascii(Directory::Gps, 3, std::string("E\0W\0", 4))
                             .ascii(Directory::Gps, 5, nul("abc"))
                             .ascii(Directory::Gps, 6, nul("abcd"))
                             .tiff()));
        // The MakerNote's bytes look like a directory that claims 65535 entries and starts with
        // tag 1, to catch a reader that walks into this opaque value.
        add(o + "-makernote",
            jpegWithTiff(
                ExifBuilder(photoExif(order))
                    .undefined(Directory::Exif, 37500,
                        cat({ u16(order, 0xFFFF), u16(order, 1), u16(order, 2), u32(order, 2), u32(order, 0) }))
                    .tiff()));

        // Directory shapes.
        const Bytes header
            = cat({ order == ByteOrder::Intel ? Bytes { 'I', 'I' } : Bytes { 'M', 'M' }, u16(order, 42) });
        // The header takes 8 bytes, so the directory at 8 has no entries and its next link leads
        // back to itself.
        add(o + "-empty-self", jpegWithTiff(cat({ header, u32(order, 8), u16(order, 0), u32(order, 8) })));
        add(o + "-next-self", jpegWithTiff(ExifBuilder(photoExif(order)).nextDirectory(Directory::Image, 8).tiff()));
        add(o + "-gps-next-first", jpegWithTiff(ExifBuilder(photoExif(order)).nextDirectory(Directory::Gps, 8).tiff()));
        // The first directory takes 2 + 12 + 4 = 18 bytes from offset 8, so the second starts at
        // 26 and links back to 8. Comparing a link with the current directory alone does not
        // notice this loop.
        add(o + "-a-b-a",
            jpegWithTiff(cat({ header, u32(order, 8), u16(order, 1), u16(order, 1), u16(order, 2), u32(order, 2),
                Bytes { 'N', 0, 0, 0 }, u32(order, 26), u16(order, 1), u16(order, 3), u16(order, 2), u32(order, 2),
                Bytes { 'E', 0, 0, 0 }, u32(order, 8) })));
        // The GPS pointer holds 8, the offset of the directory it stands in, so the same entries
        // can be reached both as the first directory and as GPS.
        add(o + "-gps-at-first",
            jpegWithTiff(cat({ header, u32(order, 8), u16(order, 2), u16(order, 34853), u16(order, 4), u32(order, 1),
                u32(order, 8), u16(order, 3), u16(order, 2), u32(order, 2), Bytes { 'W', 0, 0, 0 }, u32(order, 0) })));
        {
            ExifBuilder shared(order);
            shared.gpsPosition(1.5, 2.5);
            // The probe carries a placeholder for the Exif pointer so that its layout matches the
            // final one. Asking before that entry is added would give an offset 12 bytes too low,
            // as the entry pushes the GPS directory back.
            ExifBuilder probe = shared;
            probe.longs(Directory::Image, 34665, { 0 });
            shared.longs(Directory::Image, 34665, { probe.directoryOffset(Directory::Gps).value_or(0) });
            add(o + "-shared-offset", jpegWithTiff(shared.tiff()));
        }
        {
            Bytes wide = tiff;
            // Bytes 8 and 9 are the first directory's entry count; two equal bytes read as 65535
            // in either order.
            wide[8] = wide[9] = 0xFF;
            add(o + "-count-ffff", jpegWithTiff(wide));
        }
        // Types 0, 13 and 65535 lie outside the twelve that TIFF 6.0 defines, so the size of a
        // value cannot be told.
        add(o + "-bad-types",
            jpegWithTiff(ExifBuilder(order)
                             .entry(Directory::Gps, { 1, 0, 2, { 'N', 0 } })
                             .entry(Directory::Gps, { 2, 13, 3, u32(order, 8) })
                             .entry(Directory::Gps, { 3, 65535, 2, { 'E', 0 } })
                             .tiff()));
        // Sizes that wrap in 32 bits: 0x20000000 rationals of 8 bytes make 2^32, which becomes 0,
        // and 24 bytes from 0xFFFFFFF0 end at 8.
        add(o + "-huge-counts",
            jpegWithTiff(ExifBuilder(order)
                             .entry(Directory::Image, { 306, 2, 0xFFFFFFFFu, u32(order, 8) })
                             .entry(Directory::Gps, { 2, 5, 0x20000000u, u32(order, 8) })
                             .entry(Directory::Gps, { 4, 5, 3, u32(order, 0xFFFFFFF0u) })
                             .tiff()));
    }

    // Headers.
    const Bytes body = { 1, 0, 1, 0, 2, 0, 2, 0, 0, 0, 'N', 0, 0, 0, 0, 0, 0, 0 };
    // The body is a well-formed Intel directory for offset 8, so in each of these seeds the header
    // alone is wrong.
    add("header-bad-order", jpegWithTiff(cat({ { 'I', 'M', 42, 0, 8, 0, 0, 0 }, body })));
    add("header-magic-43", jpegWithTiff(cat({ { 'I', 'I', 43, 0, 8, 0, 0, 0 }, body })));
    add("header-first-0", jpegWithTiff(cat({ { 'I', 'I', 42, 0, 0, 0, 0, 0 }, body })));
    // Offset 4 lies inside the header, where the offset field itself reads as a count of 4
    // entries, or 48 bytes, with only 20 left.
    add("header-first-4", jpegWithTiff(cat({ { 'I', 'I', 42, 0, 4, 0, 0, 0 }, body })));
    add("header-first-far", jpegWithTiff(cat({ { 'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF }, body })));

    // Segments around the EXIF block.
    const Bytes app1 = exifPayload(photoExif(ByteOrder::Intel).tiff());
    // XMP shares the APP1 marker with EXIF, so only the identifier at the start of the payload
    // tells them apart.
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // JPEG allows any number of 0xFF fill bytes before a marker.
    add("segments-fill", JpegStream().soi().raw({ 0xFF, 0xFF, 0xFF }).app1(app1).sos().bytes());
    add("segments-others",
        JpegStream()
            .soi()
            .segment(0xE0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 })
            .segment(0xFE, { 'h', 'i' })
            .segment(0xDB, Bytes(65, 1))
            .segment(0xE2, { 'I', 'C', 'C', 0 })
            .app1(Bytes(xmp.begin(), xmp.end()))
            .app1(app1)
            .sos()
            .bytes());
    // The first block has the EXIF identifier but only two bytes of TIFF; the complete one comes
    // second.
    add("segments-two-exif", JpegStream().soi().app1({ 'E', 'x', 'i', 'f', 0, 0, 'I', 'I' }).app1(app1).sos().bytes());
    // A segment's length counts its own two bytes, so 0 and 1 are both impossible, and subtracting
    // 2 from them unsigned wraps.
    add("segments-length-0", JpegStream().soi().segmentWithLength(0xFE, 0, {}).app1(app1).bytes());
    add("segments-length-1", JpegStream().soi().segmentWithLength(0xFE, 1, {}).app1(app1).bytes());
    add("segments-length-past-end", JpegStream().soi().segmentWithLength(0xE1, 0xFFFF, app1).bytes());
    add("segments-exif-short", JpegStream().soi().app1({ 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0 }).bytes());
    // Markers 0x01 and 0xD0 stand alone: no length follows, and the next two bytes are already
    // another marker.
    add("segments-standalone", JpegStream().soi().raw({ 0xFF, 0x01, 0xFF, 0xD0 }).app1(app1).sos().bytes());

    // A failed write ends the run with status 1, apart from the 2 for wrong usage; seeds written
    // before it stay in the folder.
    try {
        for (const auto& [name, bytes] : seeds)
            writeFile(folder + "/" + name + ".jpg", bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
