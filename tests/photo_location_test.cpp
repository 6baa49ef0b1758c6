// ctest-labels: unit threads
// The record of one geotagged photo.

#include "PhotoLocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Checks that a PhotoLocation record gives back exactly what it was given, starting from a point
// with its other fields empty or zero. Tests build their own records with initWithLatitude, and
// all but the first then write through the setters and read back through the getters. The map test
// reads one record through its MKAnnotation base. The last test shares a record between a writing
// thread and a reading one.
TEST(PhotoLocation, NewRecordHoldsItsPointAndNothingElse)
{
    const struct {
        double latitude;
        double longitude;
    } points[]
        = { { 46.05342777777778, -14.5 }, { 0.0, 0.0 }, { -0.0, 0.0 }, { -90.0, 180.0 }, { 89.999999, -179.999999 } };
    for (const auto& p : points) {
        const auto record = PhotoLocation::initWithLatitude(p.latitude, p.longitude);
        const CLLocationCoordinate2D coordinate = record->coordinate();
        // Bit for bit: 0.0 stays 0.0 and -0.0 stays -0.0.
        EXPECT_EQ(coordinate.latitude, p.latitude);
        EXPECT_EQ(coordinate.longitude, p.longitude);
        // 0.0 == -0.0 holds, so EXPECT_EQ alone would accept a record that lost the sign of a zero
        // latitude.
        EXPECT_EQ(std::signbit(coordinate.latitude), std::signbit(p.latitude));
        EXPECT_FALSE(record->title());
        EXPECT_FALSE(record->subtitle());
        EXPECT_FALSE(record->photoPath());
        EXPECT_FALSE(record->photoURL());
        EXPECT_FALSE(record->smallPhotoURL());
        EXPECT_EQ(record->size(), CGSizeMake(0, 0));
        EXPECT_EQ(record->photoId(), 0);
    }
}

TEST(PhotoLocation, StringFieldsKeepTheirOwnCopyAndClearWithNone)
{
    using Getter = const std::optional<std::string>& (PhotoLocation::*)() const;
    using Setter = void (PhotoLocation::*)(std::optional<std::string>);
    // Getters and setters are paired as member pointers so that one loop puts every optional
    // string through the same steps.
    const struct {
        const char* name;
        Getter get;
        Setter set;
    } fields[] = {
        { "title", &PhotoLocation::title, &PhotoLocation::setTitle },
        { "subtitle", &PhotoLocation::subtitle, &PhotoLocation::setSubtitle },
        { "photoPath", &PhotoLocation::photoPath, &PhotoLocation::setPhotoPath },
        { "photoURL", &PhotoLocation::photoURL, &PhotoLocation::setPhotoURL },
        { "smallPhotoURL", &PhotoLocation::smallPhotoURL, &PhotoLocation::setSmallPhotoURL },
    };
    for (const auto& field : fields) {
        const auto record = PhotoLocation::initWithLatitude(1, 2);
        // The explicit length keeps the trailing NUL: 19 visible characters plus one make 20,
        // where a plain C string would stop at 19.
        std::string text("2009:06:14 12:00:00\0", 20);
        ((*record).*field.set)(text);
        // Overwritten in place before the append, which may move text to a new buffer; a record
        // sharing the old buffer would show the X.
        text[0] = 'X';
        text.append(" changed");
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(((*record).*field.get)()) << field.name;
        EXPECT_EQ(*((*record).*field.get)(), std::string("2009:06:14 12:00:00\0", 20)) << field.name;

        ((*record).*field.set)(std::nullopt);
        EXPECT_FALSE(((*record).*field.get)()) << field.name;
        // The other fields are untouched by this one's setter.
        for (const auto& other : fields)
            EXPECT_FALSE(((*record).*other.get)()) << field.name << " / " << other.name;
    }
}

TEST(PhotoLocation, IsTheMapsAnnotationItself)
{
    const auto record = PhotoLocation::initWithLatitude(-33.5, 151.25);
    record->setTitle("IMG_0001.JPG");
    record->setSubtitle(std::nullopt); // a photo without a date is still a complete record
    std::shared_ptr<MKAnnotation> annotation = record;

    EXPECT_EQ(annotation->coordinate(), CLLocationCoordinate2DMake(-33.5, 151.25));
    EXPECT_EQ(annotation->title(), std::optional<std::string>("IMG_0001.JPG"));
    EXPECT_FALSE(annotation->subtitle());
    EXPECT_EQ(&annotation->title(), &record->title()) << "read from the record, not a copy";
    EXPECT_EQ(std::dynamic_pointer_cast<PhotoLocation>(annotation), record) << "the pin hands back the same record";
}

TEST(PhotoLocation, SizeAndIdentifierStoreWhatTheyAreGiven)
{
    const auto record = PhotoLocation::initWithLatitude(0, 0);
    record->setSize(CGSizeMake(4000, 3000));
    record->setPhotoId(2147483647);
    EXPECT_EQ(record->size(), CGSizeMake(4000, 3000));
    EXPECT_EQ(record->photoId(), 2147483647);
    record->setPhotoId(-1);
    EXPECT_EQ(record->photoId(), -1);
}

TEST(PhotoLocation, SizeReadWhileWrittenIsNeverAMixOfTwoValues)
{
    const auto record = PhotoLocation::initWithLatitude(0, 0);
    record->setSize(CGSizeMake(1, 1));
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 200000; ++i) {
            // Sides run from 1 to 1000 and start over: i = 999 gives 1000, i = 1000 gives 1. Each
            // write has equal sides, so a read with unequal ones has mixed two writes.
            const float side = static_cast<float>(i % 1000 + 1);
            record->setSize(CGSizeMake(side, side));
            record->setPhotoId(i);
        }
        done = true;
    });
    long mixed = 0;
    long reads = 0;
    while (!done) {
        const CGSize size = record->size();
        mixed += size.width != size.height;
        ++reads;
        const int32_t id = record->photoId();
        // The identifier is 0 until the first write, so the valid range holds from the first read
        // on.
        mixed += id < 0 || id >= 200000;
    }
    // Joined before the last check, so the final write, i = 199999, has happened.
    writer.join();
    EXPECT_EQ(mixed, 0) << "over " << reads << " reads";
    EXPECT_EQ(record->photoId(), 199999);
}
