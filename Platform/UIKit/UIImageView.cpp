#include "UIKit/UIImageView.h"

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

void UIImageView::drawRect(CGContext& context, CGRect rect)
{
    if (!image_)
        return;
    // The pixels are not decoded here yet: the image's place shows as a neutral grey.
    context.setFillColor(CGColor{0.6f, 0.6f, 0.6f, 1});
    context.fillRect(rect);
}
