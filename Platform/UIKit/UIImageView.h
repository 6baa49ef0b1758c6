#pragma once
// A view that shows an image, scaled to fill its bounds.
//
// The view holds the image, once, at its full size; drawing scales it into the bounds through
// the context's transform, so a view that is zoomed or resized makes no copy of it. For drawing,
// the view decodes the image's pixels at the smallest of the decoder's sizes that covers the
// bounds in device pixels, keeps them, and decodes again only when it is shown larger than they
// cover (zoomed in). Main thread only.

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

#include <memory>

class UIImageView : public UIView {
public:
    /// A view of the image whose frame is, at first, the image's size in points at the origin
    /// (the empty rectangle for no image).
    static std::shared_ptr<UIImageView> initWithImage(std::shared_ptr<UIImage> image);

    UIImageView();

    const std::shared_ptr<UIImage>& image() const { return image_; }

    /// Draws the image into the bounds; nothing when it has no pixels that can be decoded.
    void drawRect(CGContext& context, CGRect rect) override;

private:
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<CGImage> pixels_; // the last decoding
    bool pixelsAreWhole_ = false; // the last decoding was of the image's full size
    bool undecodable_ = false; // a decoding failed: the data will not do better next time
};
