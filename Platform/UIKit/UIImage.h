#pragma once
// Images made from encoded file data.
//
// Making an image reads only the JPEG's header segments, up to its start of scan, to learn the
// size: images are often made for their size alone, many at a time, and a camera photo's pixels
// cost a hundred times more to decode than its header. The image keeps its data object, so that
// the pixels can be decoded from it when the image is drawn (UIImageDecoder.h).
//
// An image is immutable once made; it may be made on any thread (a background walk of a photo
// folder makes them on its own), and drawn on the main thread only.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"

#include <memory>
#include <string>

class UIImage : public NSObject {
public:
    /// An image of the data, or none when the data is not a JPEG whose header can be read.
    static std::shared_ptr<UIImage> initWithData(std::shared_ptr<NSData> data);
    static std::shared_ptr<UIImage> imageWithData(std::shared_ptr<NSData> data)
    {
        return initWithData(std::move(data));
    }
    /// An image of the file's contents; none when the file cannot be read or is not an image.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    /// Width and height in pixels as the picture is shown: the frame header's, exchanged when the
    /// EXIF orientation turns the picture a quarter.
    CGSize size() const { return size_; }

    /// The encoded bytes the image was made from.
    const std::shared_ptr<NSData>& data() const { return data_; }

    /// Use the factories: they read the header that gives the size.
    UIImage(std::shared_ptr<NSData> data, CGSize size);

private:
    std::shared_ptr<NSData> data_;
    CGSize size_;

    // No pixels are held here: UIImageDecoder decodes them from data_ when the image is drawn,
    // and whoever draws it keeps them.
};
