#include "UIKit/UIImage.h"

#include "UIKit/UIImageDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <optional>

namespace {

// A camera's header segments (EXIF with its thumbnail, tables, frame header) usually end within
// the first 16 KiB, which is also what a file's data object reads first; a longer header costs a
// doubling or a few.
constexpr size_t kFirstHeaderPrefix = size_t{16} * 1024;

// A decompressor for one attempt at a header. A handle that failed on one header is left
// mid-parse and would fail the next, and a new one costs well under a microsecond, so none is
// kept.
class Decompressor {
public:
    Decompressor()
        : handle_(tjInitDecompress())
    {
    }
    ~Decompressor()
    {
        if (handle_)
            tjDestroy(handle_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

// The frame header's width and height, read from as short a prefix of the data as holds the
// header segments. A prefix that stops short of the start of scan makes libjpeg reach the end of
// its input, which it reports as an error or a warning, so only a clean answer is taken from a
// prefix; at the whole data, a header that was read to its end is taken even with a complaint (a
// warning, or a sampling layout TurboJPEG does not name), as a decoder would still show it.
std::optional<CGSize> jpegFrameSize(const NSData& data, size_t& headerLength)
{
    const auto start = data.prefix(2);
    if (start.size() < 2 || start[0] != 0xFF || start[1] != 0xD8)
        return std::nullopt; // no start-of-image marker: not a JPEG, and nothing more is read
    for (size_t want = kFirstHeaderPrefix;; want = want > data.length() / 2 ? data.length() : want * 2) {
        const auto bytes = data.prefix(want);
        const bool whole = bytes.size() >= data.length() || bytes.size() < std::min(want, data.length());
        const Decompressor decompressor;
        if (!decompressor.get())
            return std::nullopt;
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colorspace = 0;
        const int result = tjDecompressHeader3(decompressor.get(), bytes.data(),
            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colorspace);
        headerLength = bytes.size();
        if (result == 0 && width > 0 && height > 0)
            return CGSizeMake(static_cast<CGFloat>(width), static_cast<CGFloat>(height));
        if (whole)
            return width > 0 && height > 0
                ? std::optional(CGSizeMake(static_cast<CGFloat>(width), static_cast<CGFloat>(height)))
                : std::nullopt;
    }
}

} // namespace

UIImage::UIImage(std::shared_ptr<NSData> data, CGSize size)
    : data_(std::move(data))
    , size_(size)
{
}

std::shared_ptr<UIImage> UIImage::initWithData(std::shared_ptr<NSData> data)
{
    if (!data)
        return nullptr;
    size_t headerLength = 0;
    std::optional<CGSize> size = jpegFrameSize(*data, headerLength);
    if (!size)
        return nullptr;
    // The size is the picture's as it is meant to be seen: a photo the camera stored turned a
    // quarter (EXIF orientation 5 to 8) is as wide as it is stored high. Its EXIF block comes
    // before the frame header, so it lies in the bytes read already.
    if (UIImageTurnsAQuarter(UIImageJpegOrientation(data->prefix(headerLength))))
        size = CGSizeMake(size->height, size->width);
    return std::make_shared<UIImage>(std::move(data), *size);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    return initWithData(NSData::dataWithContentsOfFile(path));
}
