// The photo scan: the picture folder and its link, the walk, the records and the progress reports.
// Every test runs in an application home of its own (ORVELO_HOME) whose Documents/pictures it
// fills with photos made by the project's photo writer.

#include "PhotoHandler.h"
#include "TestHome.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using photowriter::ByteOrder;
using photowriter::Directory;
using photowriter::ExifBuilder;
using photowriter::Rational;

namespace {

// The link target the tests expect the handler to write. The first test skips itself where this
// path really exists, because its expected empty result depends on the link leading nowhere.
constexpr const char* kCameraFolder = "/var/mobile/Media/DCIM/100APPLE";
// The explicit length of 20 keeps the trailing NUL, which building from a plain C string would cut
// off. Photos are given the first 19 characters and their records are expected to return all 20.
const std::string kDateTime("2009:06:14 12:34:56\0", 20);

// A fresh application home for one test, without its Documents folder: ORVELO_HOME points at a
// temporary folder, removed with everything in it (and the old ORVELO_HOME restored) at the end.
class PhotoScan : public ::testing::Test {
protected:
    std::string home() const { return home_.path().string(); }
    std::string pictures() const { return home_.pictures().string(); }
    // Joined as plain text, so the result can be compared character by character with the paths
    // stored in records.
    std::string picture(const std::string& name) const { return pictures() + "/" + name; }

    /// Makes Documents/pictures as a plain folder.
    void makePictureFolder() const { home_.makePictures(); }

    // Writing a name again replaces that photo, which the test of a second walk uses to move A.JPG
    // to another position.
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const { home_.write(name, bytes); }

private:
    // Starts with no folders, so each test decides whether the picture folder is missing, a plain
    // folder, a link or a regular file.
    TestHome home_ { "orvelo-scan", TestHome::Folders::None };
};

// A small photo with the given EXIF block.
std::vector<uint8_t> photoWith(const ExifBuilder& exif, int width = 16, int height = 12)
{
    // The EXIF block travels in an APP1 segment, marker 0xE1. An ExifBuilder with no entries still
    // yields a valid photo, just one without a position. The default 16 by 12 is the size later
    // tests expect back in a record.
    return photowriter::encodeJpeg(photowriter::testPattern(width, height, 7), 80, { { 0xE1, exif.app1() } });
}

std::vector<uint8_t> geotagged(double latitude, double longitude, int width = 16, int height = 12)
{
    return photowriter::geotaggedPhoto(width, height, latitude, longitude, kDateTime.substr(0, 19));
}

// Notes each progress report and can act in the middle of a walk. The hook runs inside the report
// call, so whatever it changes on disk or in this object is in place before the walk reaches the
// next entry.
class RecordingDelegate : public PhotoHandlerDelegate {
public:
    bool respondsToPictureLoadingProgress() const override { return responds; }
    void pictureLoadingProgress(float fraction) override
    {
        // Stored before the hook runs, so the count handed to the hook includes the current report
        // and is 1 at the first one. The hook is tested first because calling an empty
        // std::function throws.
        reports.push_back(fraction);
        if (afterReport)
            afterReport(reports.size());
    }

    bool responds = true;
    std::vector<float> reports;
    std::function<void(size_t)> afterReport; // given the number of reports so far
};

// Reduces a result to its titles in record order, so one comparison checks which photos gave
// records and in what order. A record without a title shows up as "(none)" instead of stopping the
// test.
std::vector<std::string> titles(const PhotoLocationArray& records)
{
    std::vector<std::string> result;
    for (const auto& record : records)
        result.push_back(record->title().value_or("(none)"));
    return result;
}

} // namespace

// ---- The picture folder ------------------------------------------------------------------------

TEST_F(PhotoScan, MissingPictureFolderIsLinkedToTheCameraFolder)
{
    // With a real camera folder the link would list that machine's own photos, and the checks for
    // no names, records or reports would mean nothing.
    if (fs::exists(kCameraFolder))
        GTEST_SKIP() << "this machine has a camera folder";
    auto handler = std::make_shared<PhotoHandler>();
    // Asking for the folder is also what creates the link: nothing exists at this path beforehand,
    // and the next check finds a symlink there.
    EXPECT_EQ(handler->photoDirectory(), pictures());
    // is_symlink looks at the link itself, so it holds even though the target is absent. It is an
    // ASSERT because read_symlink throws when the path is not a link.
    ASSERT_TRUE(fs::is_symlink(pictures()));
    EXPECT_EQ(fs::read_symlink(pictures()), kCameraFolder);

    // Without a camera folder the link lists nothing: no names, no records, no reports.
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    // A folder that cannot be listed leaves the names null, while an empty but listable folder
    // gives a list of no names; EmptyPictureFolderIsLeftAloneAndReportsNothing checks that other
    // half.
    EXPECT_FALSE(handler->myPictures());
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_EQ(fs::read_symlink(pictures()), kCameraFolder) << "the link stays as made";
}

TEST_F(PhotoScan, LinkIsTriedAgainOnEveryCall)
{
    auto handler = std::make_shared<PhotoHandler>();
    handler->photoDirectory();
    ASSERT_TRUE(fs::is_symlink(pictures()));
    // Removes only the link, not its target. The same handler must then make it again, so it may
    // not remember that it has linked once already.
    fs::remove(pictures());
    handler->photoDirectory();
    EXPECT_TRUE(fs::is_symlink(pictures()));
}

TEST_F(PhotoScan, LinkedFolderIsWalkedThroughTheLinkWithItsThumbnailFolderAsAnEntry)
{
    // The camera folder as the link would reach it: photos, and ".MISC" with the thumbnails.
    const std::string camera = home() + "/camera";
    fs::create_directories(camera + "/.MISC");
    photowriter::writeFile(camera + "/IMG_0001.JPG", geotagged(46.5, 14.5));
    // A complete geotagged photo, so if the walk took up files inside .MISC whatever their
    // extension, there would be a second record.
    photowriter::writeFile(camera + "/.MISC/IMG_0001.THM", geotagged(46.5, 14.5));
    fs::create_directories(home() + "/Documents");
    fs::create_directory_symlink(camera, pictures());

    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->at(0)->photoPath(), picture("IMG_0001.JPG")) << "the path through the link";
    // Two entries are listed, .MISC and IMG_0001.JPG, so the reports are 1/2 and 2/2 although only
    // one of them gives a record.
    EXPECT_EQ(delegate->reports, (std::vector<float> { 0.5f, 1.0f })) << ".MISC counts as an entry";
    EXPECT_EQ(fs::read_symlink(pictures()), camera) << "a listable link is left alone";
}

TEST_F(PhotoScan, EmptyPictureFolderIsLeftAloneAndReportsNothing)
{
    makePictureFolder();
    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    // The list must exist and be empty, which tells a folder with nothing in it from one that
    // could not be listed.
    ASSERT_TRUE(handler->myPictures());
    EXPECT_TRUE(handler->myPictures()->empty());
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_TRUE(fs::is_directory(pictures()) && !fs::is_symlink(pictures()));
}

TEST_F(PhotoScan, SomethingUnlistableAtThePictureFolderIsLeftAlone)
{
    fs::create_directories(home() + "/Documents");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the scan starts.
    std::ofstream(pictures()) << "not a folder";
    auto handler = std::make_shared<PhotoHandler>();
    EXPECT_TRUE(handler->allPhotoLocations()->empty());
    EXPECT_FALSE(handler->myPictures());
    // The link is made only where nothing is in the way: a regular file at this path must survive
    // as it was.
    EXPECT_TRUE(fs::is_regular_file(pictures()) && !fs::is_symlink(pictures()));
}

// ---- Records -----------------------------------------------------------------------------------

TEST_F(PhotoScan, OnePhotoAmongThreeEntries)
{
    // Three entries sorted by name: a text file, a complete photo and a photo without a position.
    // Only the middle one may give a record, yet all three must be reported.
    makePictureFolder();
    std::ofstream(picture("A_NOTES.txt")) << "not a photo";
    put("B_0001.JPG",
        photoWith(ExifBuilder()
                      .dateTime(kDateTime.substr(0, 19))
                      .gpsLatitude("N", { 46, 1 }, { 3, 1 }, { 1234, 100 })
                      .gpsLongitude("E", { 14, 1 }, { 30, 1 }, { 0, 1 }),
            64, 48));
    put("C_0002.JPG", photoWith(ExifBuilder().dateTime(kDateTime.substr(0, 19)))); // no position

    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();

    // Each report is the entry's place divided by the number of entries, so skipped entries move
    // the progress on too. The floats are compared exactly, against the same divisions.
    EXPECT_EQ(delegate->reports, (std::vector<float> { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f }));
    ASSERT_EQ(records->size(), 1u);
    const PhotoLocation& record = *records->at(0);
    // Ids count records, not entries: this photo is second in the folder but is the first record.
    EXPECT_EQ(record.photoId(), 0);
    // 46 + 3/60 + 12.34/3600 = 46.0534277..., the seconds being stored as 1234/100. The comparison
    // is exact, so a different order of arithmetic in the handler could fail it by a last-bit
    // rounding difference.
    EXPECT_EQ(record.coordinate().latitude, 46.05342777777778);
    EXPECT_EQ(record.coordinate().longitude, 14.5);
    EXPECT_EQ(record.title(), "B_0001.JPG");
    EXPECT_EQ(record.subtitle(), kDateTime) << "all 20 stored characters, the NUL included";
    EXPECT_EQ(record.subtitle()->size(), 20u);
    EXPECT_EQ(record.photoPath(), picture("B_0001.JPG"));
    EXPECT_EQ(record.photoURL(), "documents://pictures/B_0001.JPG");
    EXPECT_EQ(record.smallPhotoURL(), "documents://pictures/.MISC/B_0001.THM");
    EXPECT_EQ(record.size(), CGSizeMake(64, 48));
}

TEST_F(PhotoScan, OnlyTheUpperCaseJpgExtensionIsRead)
{
    makePictureFolder();
    // Every file holds the same valid geotagged photo, so only the name can decide. The list
    // covers other letter cases, a longer extension, JPG in the middle of the name, no extension,
    // and a bare "JPG" without a dot.
    for (const char* name :
        { "IMG_0001.jpg", "IMG_0002.JPEG", "IMG_0003.JPG", "IMG_0004.Jpg", "IMG_0005.JPG.bak", "IMG_0006", "JPG" })
        put(name, geotagged(10, 20));
    const auto records = std::make_shared<PhotoHandler>()->allPhotoLocations();
    EXPECT_EQ(titles(*records), (std::vector<std::string> { "IMG_0003.JPG" }));
}

TEST_F(PhotoScan, EveryJpgInTheNameBecomesThmInTheThumbnailUrl)
{
    makePictureFolder();
    // Upper-case J sorts before lower-case a, which puts this photo at index 0 and the one with
    // the space at index 1.
    put("JPG_0001.JPG", geotagged(1, 2));
    put("a JPGJPG.JPG", geotagged(1, 2));
    const auto records = std::make_shared<PhotoHandler>()->allPhotoLocations();
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(records->at(0)->photoURL(), "documents://pictures/JPG_0001.JPG");
    EXPECT_EQ(records->at(0)->smallPhotoURL(), "documents://pictures/.MISC/THM_0001.THM");
    EXPECT_EQ(records->at(1)->photoURL(), "documents://pictures/a JPGJPG.JPG") << "unescaped";
    EXPECT_EQ(records->at(1)->smallPhotoURL(), "documents://pictures/.MISC/a THMTHM.THM");
}

// Writes one photo for each table row, scans them and compares exact coordinates, once for each
// EXIF byte order. The value is degrees + minutes/60 + seconds/3600, negated when the reference
// text begins with an upper-case S or W.
TEST_F(PhotoScan, CoordinatesFromDegreesMinutesSecondsAndHemisphere)
{
    struct Case {
        const char* what;
        std::string latitudeRef;
        std::vector<Rational> latitude;
        std::string longitudeRef;
        std::vector<Rational> longitude;
        double expectedLatitude;
        double expectedLongitude;
    };
    // The unsigned 32-bit value 4294967295 has the same bits as the signed value -1, which is how
    // the expected results read it.
    const Rational minusOne { 4294967295u, 1 };
    // Signs combine: a stored -1 degree with S gives +1. Ranges are not enforced: 0 degrees, 90
    // minutes and 7200 seconds give 0 + 1.5 + 2 = 3.5. Some expected values are written as the sum
    // itself, grouped the same way, so that they match to the last bit.
    const std::vector<Case> cases = {
        { "north east", "N", { { 46, 1 }, { 3, 1 }, { 1234, 100 } }, "E", { { 14, 1 }, { 30, 1 }, { 0, 1 } },
            46.05342777777778, 14.5 },
        { "south west", "S", { { 46, 1 }, { 3, 1 }, { 1234, 100 } }, "W", { { 14, 1 }, { 30, 1 }, { 0, 1 } },
            -46.05342777777778, -14.5 },
        { "lower case is no hemisphere", "s", { { 10, 1 }, { 0, 1 }, { 0, 1 } }, "w", { { 20, 1 }, { 0, 1 }, { 0, 1 } },
            10, 20 },
        { "only the first letter counts", "Sx", { { 10, 1 }, { 0, 1 }, { 0, 1 } }, "West",
            { { 20, 1 }, { 0, 1 }, { 0, 1 } }, -10, -20 },
        { "numerator 4294967295 is -1", "N", { minusOne, { 0, 1 }, { 0, 1 } }, "E", { { 1, 1 }, { 0, 1 }, { 0, 1 } },
            -1, 1 },
        { "denominator 4294967295 is -1", "N", { { 5, 4294967295u }, { 0, 1 }, { 0, 1 } }, "E",
            { { 1, 1 }, { 0, 1 }, { 0, 1 } }, -5, 1 },
        { "negative stored and south", "S", { minusOne, { 0, 1 }, { 0, 1 } }, "E", { { 0, 1 }, { 0, 1 }, { 0, 1 } }, 1,
            0 },
        { "minutes and seconds over their ranges", "N", { { 0, 1 }, { 90, 1 }, { 7200, 1 } }, "E",
            { { 0, 1 }, { 0, 1 }, { 1, 3 } }, (0.0 + 90.0 / 60.0) + 7200.0 / 3600.0,
            (0.0 + 0.0 / 60.0) + (1.0 / 3.0) / 3600.0 },
    };
    for (ByteOrder order : { ByteOrder::Intel, ByteOrder::Motorola }) {
        makePictureFolder();
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            ExifBuilder exif(order);
            exif.gpsLatitude(c.latitudeRef, c.latitude[0], c.latitude[1], c.latitude[2])
                .gpsLongitude(c.longitudeRef, c.longitude[0], c.longitude[1], c.longitude[2]);
            // Starting at 10 gives every name two digits, so the listing's order matches the table
            // and record i belongs to case i. Unpadded numbers would break that from ten cases on,
            // as P10 sorts before P2.
            put("P" + std::to_string(10 + i) + ".JPG", photoWith(exif));
        }
        const auto records = std::make_shared<PhotoHandler>()->allPhotoLocations();
        // Every row must give a record, or the index pairing below would compare photos with the
        // wrong cases.
        ASSERT_EQ(records->size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const CLLocationCoordinate2D coordinate = records->at(i)->coordinate();
            EXPECT_EQ(coordinate.latitude, cases[i].expectedLatitude) << cases[i].what;
            EXPECT_EQ(coordinate.longitude, cases[i].expectedLongitude) << cases[i].what;
        }
        // Clears the first round's photos, so the second byte order starts from an empty folder
        // made anew at the top of the loop.
        fs::remove_all(pictures());
    }
}

// Each case is a photo with a different part of its EXIF data left out or spoiled. A record needs
// a latitude and a longitude that are finite and a reference text for both; the date is optional
// and only becomes the subtitle.
TEST_F(PhotoScan, RecordNeedsBothReferenceTextsAndAFinitePosition)
{
    const Rational one { 1, 1 };
    const Rational zero { 0, 1 };
    struct Case {
        const char* name;
        std::function<void(ExifBuilder&)> build;
        bool record;
        std::optional<std::string> subtitle;
    };
    // The names begin with A to K in table order, so the sorted listing matches the table and the
    // expected titles can be collected in the same loop that writes the photos.
    const std::vector<Case> cases = {
        { "A_complete.JPG",
            [&](ExifBuilder& e) {
                e.dateTime("2009:06:14 12:34:56").gpsLatitude("N", one, zero, zero).gpsLongitude("E", one, zero, zero);
            },
            true, kDateTime },
        { "B_no_date.JPG",
            [&](ExifBuilder& e) { e.gpsLatitude("N", one, zero, zero).gpsLongitude("E", one, zero, zero); }, true,
            std::nullopt },
        { "C_no_longitude_ref.JPG",
            [&](ExifBuilder& e) {
                // In the GPS directory tags 1 and 3 are the latitude and longitude references and
                // 2 and 4 the values. Writing tag 4 directly leaves out the reference that
                // gpsLongitude would add.
                e.dateTime("2009:06:14 12:34:56")
                    .gpsLatitude("N", one, zero, zero)
                    .rationals(Directory::Gps, 4, { one, zero, zero });
            },
            false, std::nullopt },
        { "D_no_latitude_ref.JPG",
            [&](ExifBuilder& e) {
                e.rationals(Directory::Gps, 2, { one, zero, zero }).gpsLongitude("E", one, zero, zero);
            },
            false, std::nullopt },
        { "E_refs_of_only_a_nul.JPG",
            [&](ExifBuilder& e) {
                // A reference holding a single NUL still counts as present, so a record is
                // expected. Case F, whose latitude reference has no characters at all, must give
                // none.
                e.ascii(Directory::Gps, 1, std::string(1, '\0')).rationals(Directory::Gps, 2, { one, zero, zero });
                e.ascii(Directory::Gps, 3, std::string(1, '\0')).rationals(Directory::Gps, 4, { one, zero, zero });
            },
            true, std::nullopt },
        { "F_empty_ref.JPG",
            [&](ExifBuilder& e) {
                e.ascii(Directory::Gps, 1, "")
                    .rationals(Directory::Gps, 2, { one, zero, zero })
                    .gpsLongitude("E", one, zero, zero);
            },
            false, std::nullopt },
        { "G_refs_without_positions.JPG",
            [&](ExifBuilder& e) {
                // The mirror of cases C and D: both references are there, but no degrees, minutes
                // or seconds to go with them.
                e.ascii(Directory::Gps, 1, std::string("N\0", 2)).ascii(Directory::Gps, 3, std::string("E\0", 2));
            },
            false, std::nullopt },
        { "H_zero_denominator.JPG",
            [&](ExifBuilder& e) {
                // 1/0 is infinite, so the latitude is not finite and the photo is passed over.
                e.gpsLatitude("N", { 1, 0 }, zero, zero).gpsLongitude("E", one, zero, zero);
            },
            false, std::nullopt },
        { "I_zero_over_zero_seconds.JPG",
            [&](ExifBuilder& e) {
                // 0/0 is not a number, and adding it to good degrees and minutes spoils the whole
                // latitude, so even the smallest part can cost the record.
                e.gpsLatitude("N", one, zero, { 0, 0 }).gpsLongitude("E", one, zero, zero);
            },
            false, std::nullopt },
        { "J_refs_in_first_directory.JPG",
            [&](ExifBuilder& e) {
                // The references sit in the first image directory under the same tag numbers, with
                // the values alone in the GPS directory. They must still be found and applied,
                // which the last check of this test confirms by expecting -1 and -1.
                e.ascii(Directory::Image, 1, std::string("S\0", 2)).ascii(Directory::Image, 3, std::string("W\0", 2));
                e.rationals(Directory::Gps, 2, { one, zero, zero }).rationals(Directory::Gps, 4, { one, zero, zero });
            },
            true, std::nullopt },
        { "K_no_exif.JPG", [](ExifBuilder&) {}, false, std::nullopt },
    };
    makePictureFolder();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ExifBuilder exif;
        c.build(exif);
        put(c.name, photoWith(exif));
        if (c.record)
            expected.push_back(c.name);
    }
    const auto records = std::make_shared<PhotoHandler>()->allPhotoLocations();
    // An ASSERT because the loop below indexes the records and relies on them pairing up with the
    // accepted cases.
    ASSERT_EQ(titles(*records), expected);
    // Moves on only for cases that give a record, so it is both the index into the result and the
    // id expected there.
    size_t next = 0;
    for (const Case& c : cases) {
        if (!c.record)
            continue;
        EXPECT_EQ(records->at(next)->subtitle(), c.subtitle) << c.name;
        EXPECT_EQ(records->at(next)->photoId(), static_cast<int32_t>(next)) << "no gaps: " << c.name;
        ++next;
    }
    // Case K gives no record, so the last one belongs to case J.
    EXPECT_EQ(records->back()->coordinate(), CLLocationCoordinate2DMake(-1, -1)) << "first directory's refs";
}

// Byte order puts B (0x42) before _ (0x5F) before b (0x62), unlike a dictionary order. The two
// names differing only in case need a case-sensitive file system, where they are separate files.
TEST_F(PhotoScan, RecordsKeepTheListingsByteOrderAndNumberWithoutGaps)
{
    makePictureFolder();
    put("b.JPG", geotagged(2, 2));
    put("B.JPG", geotagged(1, 1));
    std::ofstream(picture("C.txt")) << "skipped";
    put("C.JPG", photoWith(ExifBuilder())); // skipped: no position
    put("_.JPG", geotagged(3, 3));
    // A folder among the photos, sorted ahead of all of them, to show that it takes up no id.
    fs::create_directory(picture("A_folder"));
    const auto records = std::make_shared<PhotoHandler>()->allPhotoLocations();
    EXPECT_EQ(titles(*records), (std::vector<std::string> { "B.JPG", "_.JPG", "b.JPG" }));
    for (size_t i = 0; i < records->size(); ++i)
        EXPECT_EQ(records->at(i)->photoId(), static_cast<int32_t>(i));
}

TEST_F(PhotoScan, ResultIsTheOnlyHolderOfItsRecords)
{
    makePictureFolder();
    put("IMG_0001.JPG", geotagged(1, 1));
    put("IMG_0002.JPG", geotagged(2, 2));
    auto handler = std::make_shared<PhotoHandler>();
    const auto records = handler->allPhotoLocations();
    EXPECT_EQ(records.use_count(), 1) << "the handler keeps no reference to the result";
    // Bound by reference because a copy of the shared pointer would itself raise the count to 2.
    for (const auto& record : *records)
        EXPECT_EQ(record.use_count(), 1);
}

// ---- The delegate ------------------------------------------------------------------------------

TEST_F(PhotoScan, DelegatesThatTakeNoReportsGetNoCallsAndTheSameRecords)
{
    makePictureFolder();
    put("IMG_0001.JPG", geotagged(1, 1));
    std::ofstream(picture("IMG_0002.txt")) << "x";
    put("IMG_0003.JPG", geotagged(3, 3));

    // The result of a plain scan without a delegate, against which each case below is compared.
    const auto reference = std::make_shared<PhotoHandler>()->allPhotoLocations();
    ASSERT_EQ(reference->size(), 2u);

    auto silent = std::make_shared<RecordingDelegate>();
    silent->responds = false;
    struct Case {
        const char* what;
        std::shared_ptr<RecordingDelegate> delegate;
        bool goneBeforeTheWalk;
    };
    std::vector<Case> cases = { { "no delegate", nullptr, false }, { "does not respond", silent, false },
        { "gone before the walk", std::make_shared<RecordingDelegate>(), true } };
    // By reference, so that the reset below empties the vector's own element. With a copy, the
    // vector would keep the delegate alive and the expiry check would fail.
    for (Case& c : cases) {
        auto handler = std::make_shared<PhotoHandler>();
        handler->setDelegate(c.delegate);
        const std::weak_ptr<RecordingDelegate> watch = c.delegate;
        if (c.goneBeforeTheWalk) {
            // Drops the last owner after the handler has been given the delegate. The walk must
            // then notice that it is gone and go on without reporting.
            c.delegate.reset();
            EXPECT_TRUE(watch.expired()) << "the handler does not own its delegate";
        }
        const auto records = handler->allPhotoLocations();
        EXPECT_EQ(titles(*records), titles(*reference)) << c.what;
    }
    EXPECT_TRUE(silent->reports.empty());
}

TEST_F(PhotoScan, DelegateIsAskedAnewBeforeEveryReport)
{
    makePictureFolder();
    for (const char* name : { "1.txt", "2.txt", "3.txt", "4.txt" })
        std::ofstream(picture(name)) << "x";
    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    // The answer turns to no after the second report, so entries 3 and 4 go unreported. The shared
    // pointer is captured by reference; a copy kept inside the delegate's own hook would make the
    // delegate own itself and never be freed.
    delegate->afterReport = [&](size_t count) { delegate->responds = count < 2; };
    handler->setDelegate(delegate);
    handler->allPhotoLocations();
    EXPECT_EQ(delegate->reports, (std::vector<float> { 0.25f, 0.5f }));
}

// ---- The listing ---------------------------------------------------------------------------------

TEST_F(PhotoScan, NamesAlreadyHeldAreWalkedWithoutListingTheFolder)
{
    // Names set beforehand stand in for the listing: their order is kept, C.JPG is not noticed,
    // and GONE.JPG, which has no file, costs its record but still counts as an entry.
    makePictureFolder();
    put("A.JPG", geotagged(1, 1));
    put("B.JPG", geotagged(2, 2));
    put("C.JPG", geotagged(3, 3)); // in the folder, not in the names
    auto handler = std::make_shared<PhotoHandler>();
    auto names
        = std::make_shared<const PhotoHandler::NameList>(PhotoHandler::NameList { "B.JPG", "GONE.JPG", "A.JPG" });
    handler->setMyPictures(names);
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);

    const auto first = handler->allPhotoLocations();
    EXPECT_EQ(titles(*first), (std::vector<std::string> { "B.JPG", "A.JPG" })) << "walked as given, never sorted";
    // Compares pointers, so the walk must leave the very same list in place, not an equal copy.
    EXPECT_EQ(handler->myPictures(), names);
    EXPECT_EQ(delegate->reports.size(), 3u);

    // A second walk reads every file anew and makes new records.
    put("A.JPG", geotagged(-5, -5));
    const auto second = handler->allPhotoLocations();
    ASSERT_EQ(second->size(), 2u);
    // Both records are for the unchanged B.JPG, so different pointers show that records are not
    // reused between walks.
    EXPECT_NE(second->at(0), first->at(0));
    EXPECT_EQ(second->at(1)->coordinate(), CLLocationCoordinate2DMake(-5, -5));
}

TEST_F(PhotoScan, NoNamesOrAnEmptyListMeansTheFolderIsListed)
{
    makePictureFolder();
    put("A.JPG", geotagged(1, 1));
    auto handler = std::make_shared<PhotoHandler>();
    // An empty list is treated like no list: the folder is read and the names found replace it.
    handler->setMyPictures(std::make_shared<const PhotoHandler::NameList>());
    EXPECT_EQ(handler->allPhotoLocations()->size(), 1u);
    ASSERT_TRUE(handler->myPictures());
    EXPECT_EQ(*handler->myPictures(), (PhotoHandler::NameList { "A.JPG" }));

    // Drops the names held from the first walk. Otherwise the second call would go through the
    // held A.JPG alone and miss the new photo.
    handler->setMyPictures(nullptr);
    put("B.JPG", geotagged(2, 2));
    EXPECT_EQ(handler->allPhotoLocations()->size(), 2u);
}

// The folder is deleted inside the first report. A.JPG still gives a record, so an entry is read
// before it is reported. B.JPG and C.JPG then fail to open but are reported all the same, as the
// names were taken before the walk.
TEST_F(PhotoScan, FolderThatVanishesDuringTheWalkIsLinkedAndTheWalkGoesOn)
{
    makePictureFolder();
    put("A.JPG", geotagged(1, 1));
    put("B.JPG", geotagged(2, 2));
    put("C.JPG", geotagged(3, 3));
    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->afterReport = [&](size_t count) {
        if (count == 1)
            fs::remove_all(pictures());
    };
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();
    EXPECT_EQ(titles(*records), (std::vector<std::string> { "A.JPG" }));
    EXPECT_EQ(delegate->reports.size(), 3u);
    EXPECT_TRUE(fs::is_symlink(pictures())) << "linked by the next entry's folder lookup";
}

// ---- Bad input costs that photo only -----------------------------------------------------------

TEST_F(PhotoScan, EntriesThatCannotBeReadAsPhotosAreSkipped)
{
    // Puts one unusable file of each kind beside good ones, in letter order so that the position
    // in the walk is known. Failures may not end the walk, disturb later records or hold back a
    // report.
    makePictureFolder();
    const auto good = geotagged(45, 15);
    std::ofstream(picture("A_text.JPG")) << "this is not a JPEG file at all";
    put("B_empty.JPG", {});
    fs::create_directory(picture("C_folder.JPG"));
    fs::create_symlink(home() + "/missing.JPG", picture("D_dangling.JPG"));
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // here does. That the walk finishes at all is part of what is tested.
    ASSERT_EQ(::mkfifo(picture("E_pipe.JPG").c_str(), 0644), 0);
    put("F_locked.JPG", good);
    fs::permissions(picture("F_locked.JPG"), fs::perms::none);
    // The EXIF block is complete but no image data follows. That is enough for a record, since the
    // position is known, with a size of 0 by 0.
    put("G_exif_only.JPG",
        photowriter::JpegStream()
            .soi()
            .app1(ExifBuilder()
                      .gpsLatitude("N", { 45, 1 }, { 0, 1 }, { 0, 1 })
                      .gpsLongitude("E", { 15, 1 }, { 0, 1 }, { 0, 1 })
                      .app1())
            .bytes());
    put("H_soi_only.JPG", { 0xFF, 0xD8 });
    // The segment claims a length of 65535 but the file ends after two bytes of it, so trusting
    // the stored length would read past the data.
    put("I_bad_segment_length.JPG",
        photowriter::JpegStream().soi().segmentWithLength(0xE1, 0xFFFF, { 'E', 'x' }).bytes());
    put("J_to_be_removed.JPG", good);
    put("K_to_be_shortened.JPG", good);
    put("L_to_be_emptied.JPG", good);
    put("Z_good.JPG", good);

    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    // Between the listing and the read: after entry I, the next three files change under the walk.
    delegate->afterReport = [&](size_t count) {
        if (count != 9)
            return;
        fs::remove(picture("J_to_be_removed.JPG"));
        fs::resize_file(picture("K_to_be_shortened.JPG"), 100);
        fs::resize_file(picture("L_to_be_emptied.JPG"), 0);
    };
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();

    std::vector<std::string> expected { "G_exif_only.JPG", "Z_good.JPG" };
    // F sorts before G, so its title belongs at the front.
    if (::geteuid() == 0)
        expected.insert(expected.begin(), "F_locked.JPG"); // permissions do not bind root
    EXPECT_EQ(titles(*records), expected);
    // Twelve entries from A to L and Z_good.JPG make 13, and the last report is 13/13, exactly 1.
    EXPECT_EQ(delegate->reports.size(), 13u);
    EXPECT_EQ(delegate->reports.back(), 1.0f);
    for (const auto& record : *records) {
        EXPECT_EQ(record->coordinate(), CLLocationCoordinate2DMake(45, 15));
        if (record->title() == "G_exif_only.JPG")
            EXPECT_EQ(record->size(), CGSizeMake(0, 0)) << "no frame header, no size";
        else
            EXPECT_EQ(record->size(), CGSizeMake(16, 12));
    }
}

// Writes a copy of one photo for every length from 0 bytes up to one short of the whole, so the
// reader meets an early end at each possible place. The test leaves open which lengths give a
// record, but any record must hold correct values.
TEST_F(PhotoScan, PhotoCutShortAtAnyByteCostsThatPhotoOnly)
{
    makePictureFolder();
    const auto photo = geotagged(45, 15);
    for (size_t length = 0; length < photo.size(); ++length) {
        char name[32];
        // Zero padding lists the copies by length, and CUT_ sorts before WHOLE, so the complete
        // photo comes last. The buffer has room for even a 20-digit number.
        std::snprintf(name, sizeof name, "CUT_%05zu.JPG", length);
        put(name, std::vector<uint8_t>(photo.begin(), photo.begin() + static_cast<long>(length)));
    }
    put("WHOLE.JPG", photo);

    auto handler = std::make_shared<PhotoHandler>();
    auto delegate = std::make_shared<RecordingDelegate>();
    handler->setDelegate(delegate);
    const auto records = handler->allPhotoLocations();

    // One report for each shortened copy, of which there are as many as the photo has bytes, and
    // one for the whole photo.
    EXPECT_EQ(delegate->reports.size(), photo.size() + 1);
    // Must stop the test here, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(records->empty());
    EXPECT_EQ(records->back()->title(), "WHOLE.JPG");
    EXPECT_EQ(records->back()->size(), CGSizeMake(16, 12));
    for (const auto& record : *records) {
        EXPECT_EQ(record->coordinate(), CLLocationCoordinate2DMake(45, 15)) << *record->title();
        // A cut between the EXIF block and the frame header leaves the position but no size, and a
        // later cut leaves both. A half-read size such as 16 by 0 is not accepted.
        const CGSize size = record->size();
        EXPECT_TRUE(size == CGSizeMake(0, 0) || size == CGSizeMake(16, 12)) << *record->title();
    }
}
