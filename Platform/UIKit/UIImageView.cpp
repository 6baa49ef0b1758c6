#include "UIKit/UIImageView.h"

#include "UIKit/UIImageDecoder.h"

#include <cmath>

std::shared_ptr<UIImageView> UIImageView::initWithImage(std::shared_ptr<UIImage> image)
{
    auto view = std::make_shared<UIImageView>();
    // The images the platform makes are at one pixel a point.
    const CGSize size = image ? image->size() : CGSizeZero;
    view->image_ = std::move(image);
    view->setFrame(CGRectMake(0, 0, size.width, size.height));
    return view;
}

UIImageView::UIImageView()
{
    // A picture, not a control: touches go through to the view beneath (a scroll view that
    // drags and zooms it).
    setUserInteractionEnabled(false);
}

void UIImageView::drawRect(CGContext& context, CGRect)
{
    const CGRect box = bounds();
    if (!image_ || undecodable_ || box.size.width <= 0 || box.size.height <= 0)
        return;
    const CGFloat scale = context.deviceScale();
    const CGSize wanted = CGSizeMake(std::ceil(box.size.width * scale), std::ceil(box.size.height * scale));
    const bool covered = pixels_
        && (pixelsAreWhole_
            || (static_cast<CGFloat>(pixels_->width()) >= wanted.width
                && static_cast<CGFloat>(pixels_->height()) >= wanted.height));
    if (!covered) {
        pixels_ = UIImageDecodeForPixelSize(*image_, wanted);
        undecodable_ = !pixels_;
        // The decoder gives the full size when no smaller size covers what was asked; nothing
        // larger is to be had by asking again.
        pixelsAreWhole_ = pixels_
            && (static_cast<CGFloat>(pixels_->width()) < wanted.width
                || static_cast<CGFloat>(pixels_->height()) < wanted.height);
    }
    if (pixels_)
        context.drawImage(*pixels_, box);
}
