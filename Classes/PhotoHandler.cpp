#include "PhotoHandler.h"

#include "Exif/ExifReader.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIImage.h"

#include <cmath>

namespace {

// The phone camera's own photo folder, which the picture folder links to.
constexpr const char* kCameraFolder = "/var/mobile/Media/DCIM/100APPLE";

// EXIF tags the scan reads.
constexpr int32_t kTagDateTime = 306;
constexpr int32_t kTagGpsLatitudeRef = 1;
constexpr int32_t kTagGpsLatitude = 2;
constexpr int32_t kTagGpsLongitudeRef = 3;
constexpr int32_t kTagGpsLongitude = 4;

// Degrees from degrees, minutes and seconds, each a signed fraction, in this order of operations
// so that the result is the same on every machine. An absent value reads as three 0/0 fractions
// and so gives NaN.
double coordinateOf(const std::optional<ExifGpsValue>& value)
{
    const ExifGpsValue gps = value.value_or(ExifGpsValue {});
    const double d = static_cast<double>(gps.degrees.numerator) / static_cast<double>(gps.degrees.denominator);
    const double m = (static_cast<double>(gps.minutes.numerator) / static_cast<double>(gps.minutes.denominator)) / 60.0;
    const double s
        = (static_cast<double>(gps.seconds.numerator) / static_cast<double>(gps.seconds.denominator)) / 3600.0;
    return (d + m) + s;
}

bool holdsText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

} // namespace

PhotoHandler::~PhotoHandler()
{
    myPictures_.reset();
    // The delegate is not ours to give up.
}

std::string PhotoHandler::photoDirectory()
{
    const std::vector<std::string> documents
        = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    std::string path = stringByAppendingPathComponent(documents.empty() ? "" : documents.front(), "pictures");
    NSFileManager& fileManager = NSFileManager::defaultManager();
    // Once made, the link stays; a failure (something else stands there) leaves the folder
    // unlistable, and the walk then simply finds nothing.
    if (!fileManager.isListableDirectoryAtPath(path))
        fileManager.createSymbolicLinkAtPath(path, kCameraFolder);
    return path;
}

void PhotoHandler::getPhotoNames()
{
    std::optional<NameList> names = NSFileManager::defaultManager().directoryContentsAtPath(photoDirectory());
    myPictures_ = names ? std::make_shared<const NameList>(std::move(*names)) : nullptr;
}

std::shared_ptr<const PhotoLocationArray> PhotoHandler::allPhotoLocations()
{
    if (!myPictures_ || myPictures_->empty())
        getPhotoNames();
    // The names as they are now: a delegate that changes myPictures during the walk changes the
    // next walk, not this one.
    const std::shared_ptr<const NameList> names = myPictures_;
    auto result = std::make_shared<PhotoLocationArray>();
    if (!names)
        return result;

    const float total = static_cast<float>(names->size());
    float counter = 1.0f;
    for (const std::string& name : *names) {
        // The folder is asked for anew for every entry, and so is linked when it has gone.
        const std::string path = stringByAppendingPathComponent(photoDirectory(), name);
        if (auto record = photoLocation(name, path, static_cast<int32_t>(result->size())))
            result->push_back(std::move(record));

        if (const auto delegate = delegate_.lock(); delegate && delegate->respondsToPictureLoadingProgress())
            delegate->pictureLoadingProgress(counter / total);
        counter += 1.0f;
    }
    return result;
}

std::shared_ptr<PhotoLocation> PhotoHandler::photoLocation(
    const std::string& name, const std::string& path, int32_t photoId) const
{
    // Only the camera's own upper-case extension: jpg, Jpg and JPEG files are not the camera's.
    if (pathExtension(path) != "JPG")
        return nullptr;
    if (!NSFileManager::defaultManager().fileExistsAtPath(path))
        return nullptr;
    // A folder named like a photo, or a file that cannot be read, has no EXIF data to give.
    const std::shared_ptr<NSData> data = NSData::initWithContentsOfFile(path);
    if (!data)
        return nullptr;

    std::optional<std::string> dateTime;
    std::optional<std::string> latitudeRef;
    std::optional<std::string> longitudeRef;
    double latitude = 0;
    double longitude = 0;
    {
        ExifReader reader;
        reader.scanJpegData(*data);
        const ExifMetadata& metadata = reader.metadata();
        dateTime = metadata.textForTag(kTagDateTime);
        latitudeRef = metadata.textForTag(kTagGpsLatitudeRef);
        longitudeRef = metadata.textForTag(kTagGpsLongitudeRef);
        latitude = coordinateOf(metadata.gpsValueForTag(kTagGpsLatitude));
        longitude = coordinateOf(metadata.gpsValueForTag(kTagGpsLongitude));
    }

    // Case-sensitive: a lower-case "s" or "w" is not a hemisphere.
    if (latitudeRef && hasPrefix(*latitudeRef, "S"))
        latitude = -latitude;
    if (longitudeRef && hasPrefix(*longitudeRef, "W"))
        longitude = -longitude;

    if (!holdsText(latitudeRef) || !holdsText(longitudeRef))
        return nullptr;
    // An absent position or a zero denominator gives no degrees the map could place a pin at.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return nullptr;

    auto record = PhotoLocation::initWithLatitude(latitude, longitude);
    record->setPhotoId(photoId);
    record->setTitle(name);
    record->setSubtitle(std::move(dateTime));
    record->setPhotoPath(path);
    record->setPhotoURL("documents://pictures/" + name);
    record->setSmallPhotoURL("documents://pictures/.MISC/" + stringByReplacingOccurrencesOfString(name, "JPG", "THM"));
    // Made from the same bytes for its size alone; it reads the header and no pixels.
    const std::shared_ptr<UIImage> image = UIImage::initWithData(data);
    record->setSize(image ? image->size() : CGSizeZero);
    return record;
}
