/*
 * Maps URLs to paths under the Documents folder and serves decoded images from a map keyed by URL.
 * A request is answered from the cached pixels when they are large enough, then by decoding the
 * cached image again at the new size, and reads the file only when the map has no entry. The map
 * changes only after a successful decode, so a failed request leaves the earlier entry as it was.
 */
#include "PhotoBrowser/PhotoImageCache.h"

#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIImageDecoder.h"

namespace {

constexpr std::string_view kDocumentsScheme = "documents://";

// Whether the path stays below the folder it is taken from, by its own components alone.
bool staysInside(std::string_view path)
{
    if (path.starts_with('/'))
        return false;
    size_t start = 0;
    // The loop also runs at start == size, where substr is still valid, for an empty path or a
    // trailing slash. Only whole components count: "a/../b" is refused, "a..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool covers(const CGImage& pixels, const UIImage& image, CGSize wanted)
{
    if (pixels.width() >= wanted.width && pixels.height() >= wanted.height)
        return true;
    // Pixels at the full size cover whatever is asked: the decoder never enlarges.
    const CGSize full = image.size();
    return pixels.width() >= full.width && pixels.height() >= full.height;
}

} // namespace

std::optional<std::string> documentsFilePathForURL(std::string_view url)
{
    if (url.size() < kDocumentsScheme.size() || url.substr(0, kDocumentsScheme.size()) != kDocumentsScheme)
        return std::nullopt;
    const std::string_view path = url.substr(kDocumentsScheme.size());
    if (!staysInside(path))
        return std::nullopt;
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (folders.empty())
        return std::nullopt;
    return stringByAppendingPathComponent(folders.front(), path);
}

std::optional<PhotoImage> PhotoImageCache::imageForURL(const std::string& url, CGSize devicePixels)
{
    std::shared_ptr<UIImage> image;
    if (auto found = images_.find(url); found != images_.end()) {
        const PhotoImage& cached = found->second;
        if (covers(*cached.pixels, *cached.image, devicePixels))
            return cached;
        image = cached.image; // the file was read already; only more pixels are wanted
    }
    if (!image) {
        const auto path = documentsFilePathForURL(url);
        if (!path)
            return std::nullopt;
        image = UIImage::imageWithContentsOfFile(*path);
        if (!image)
            return std::nullopt;
    }
    auto pixels = UIImageDecodeForPixelSize(*image, devicePixels);
    if (!pixels)
        return std::nullopt;
    PhotoImage loaded { std::move(image), std::move(pixels) };
    // Both pointers are set by now, which lets the lookup above dereference a cached entry without
    // checking it.
    images_[url] = loaded;
    return loaded;
}
