#pragma once
// The photo browser's images: "documents://" URLs, the files they name, and the decoded pixels
// kept by URL.
//
// A "documents://" URL is the prefix "documents://" (compared exactly, case included) and a path
// below the application's Documents folder. For safety, a path that would leave that folder by
// its own components (an absolute path, or one with a ".." component) is refused and counts as
// a missing file; symbolic links inside the folder, such as the picture-folder link, are followed
// as usual. Other URLs name nothing the browser can read.
//
// Files are read and decoded on the main thread, when a page asks; the browser owns its cache,
// so nothing is kept once the browser is gone. Main thread only.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// The file that a "documents://" URL names, inside the current Documents folder; none for any
/// other URL and for a path that leaves the folder.
std::optional<std::string> documentsFilePathForURL(std::string_view url);

/// An image ready to draw: the image (its size as stored) and its pixels, upright, decoded at
/// a size that covers what was asked for.
struct PhotoImage {
    std::shared_ptr<UIImage> image;
    std::shared_ptr<CGImage> pixels;
};

class PhotoImageCache {
public:
    /// The image the URL names, from the cache when its pixels there cover devicePixels, else read
    /// and decoded now (and kept in place of what the cache held); none when the file is missing,
    /// refused, or cannot be decoded. Failures are not kept: a file may appear later.
    std::optional<PhotoImage> imageForURL(const std::string& url, CGSize devicePixels);

    /// Whether the cache holds an image for the URL.
    bool containsImageForURL(const std::string& url) const { return images_.contains(url); }

    void removeAllImages() { images_.clear(); }

private:
    std::map<std::string, PhotoImage, std::less<>> images_;
};
