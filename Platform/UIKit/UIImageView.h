#pragma once
// A view that shows an image, scaled to fill its bounds.
//
// The view holds the image, once, at its full size; drawing scales it into the bounds through
// the context's transform, so a view that is zoomed or resized makes no copy of it. Main thread
// only.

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

    void drawRect(CGContext& context, CGRect rect) override;

private:
    std::shared_ptr<UIImage> image_;
};
