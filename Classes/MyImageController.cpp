/*
 * Pads one image to a square and shows it in a scroll view that zooms the square. loadView reads
 * the file, works out the geometry and sets the minimum zoom scale; viewDidLoad applies that
 * scale, so it depends on loadView having run. During zooming the scroll view asks this
 * controller, as its delegate, which view to scale.
 */
#include "MyImageController.h"

#include "Foundation/NSData.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

MyImageController::~MyImageController()
{
    // The fields go in this order, before the base's teardown.
    scrollView_.reset();
    containerView_.reset();
    imagePath_.reset();
}

void MyImageController::loadView()
{
    if (auto navigation = navigationController()) {
        if (auto bar = navigation->navigationBar()) {
            bar->setBarStyle(1);
            bar->setTranslucent(true);
        }
    }

    std::shared_ptr<UIImage> image;
    if (imagePath_)
        image = UIImage::imageWithData(NSData::dataWithContentsOfFile(*imagePath_));

    scrollView_ = UIScrollView::initWithFrame(UIScreen::mainScreen()->applicationFrame());

    // The fit divides by the image's sides: without an image of some size there is nothing to
    // fit, and the container stays empty at 0 by 0.
    CGRect containerRect = CGRectZero;
    CGRect imageRect = CGRectZero;
    const bool shown = image && image->size().width > 0 && image->size().height > 0;
    if (shown) {
        const CGFloat w = image->size().width;
        const CGFloat h = image->size().height;
        if (w > h) {
            // A 2048 by 1536 image gives a scale of 320 / 2048 = 0.15625 and margins of 256 above
            // and below, so it opens at 320 by 240 points.
            scrollView_->setMinimumZoomScale(320.0f / w);
            containerRect = CGRectMake(0, 0, w, w);
            imageRect = CGRectMake(0, (w - h) / 2.0f, w, h);
        } else {
            // Square images come here too, with a margin of 0. A 1536 by 2048 image opens 345
            // points wide and 460 high.
            scrollView_->setMinimumZoomScale(460.0f / h);
            containerRect = CGRectMake(0, 0, h, h);
            imageRect = CGRectMake((h - w) / 2.0f, 0, w, h);
        }
    }

    containerView_ = UIView::initWithFrame(containerRect);
    if (shown) {
        auto imageView = UIImageView::initWithImage(image);
        imageView->setFrame(imageRect);
        containerView_->addSubview(imageView);
    }
    scrollView_->addSubview(containerView_);
    // Read from the container's frame while it is still unscaled, so the content size matches the
    // full-size square.
    scrollView_->setContentSize(containerView_->frame().size);
    // Must be in place before viewDidLoad sets the zoom, because the scroll view gets the view to
    // scale from its delegate.
    scrollView_->setDelegate(weakSelf<MyImageController>());
    scrollView_->setBackgroundColor(UIColor::darkGrayColor());
    setView(scrollView_);
}

void MyImageController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    if (scrollView_)
        scrollView_->setZoomScale(scrollView_->minimumZoomScale(), false);
}

void MyImageController::didReceiveMemoryWarning()
{
    UIViewController::didReceiveMemoryWarning();
}

void MyImageController::viewDidUnload()
{
}

bool MyImageController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation)
{
    return true;
}

std::shared_ptr<UIView> MyImageController::viewForZoomingInScrollView(UIScrollView&)
{
    // Null until loadView has built the container.
    return containerView_;
}
