#pragma once
// The single-image screen: one image file, named by a path, in a zooming scroll view.
//
// The image stands at its full size in a square container whose side is the image's longer
// side, centred along its shorter side; the container is what zooms, and the screen opens at the
// zoom that brings the container's side to 320 points (a wide image) or 460 points (a tall or
// square one). The screen expects to be shown inside a navigation controller, whose bar it turns
// black and translucent and shows.
//
// Nothing in the application opens it. A caller creates it, sets imagePath and shows it; the
// file is read each time the view is built, not when the path is set. An image path that is
// unset, or names a file that cannot be read or is not an image, builds the dark grey scroll
// view with an empty 0 by 0 container and the scroll view's default zoom scales.
//
// The controller owns its scroll view and the container; the scroll view refers back to the
// controller, its delegate, weakly. Main thread only.

#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class MyImageController : public UIViewController, public UIScrollViewDelegate {
public:
    static std::shared_ptr<MyImageController> init() { return std::make_shared<MyImageController>(); }

    ~MyImageController() override;

    /// The full path of the image file to show; read only when the view is built.
    const std::optional<std::string>& imagePath() const { return imagePath_; }
    /// Takes a copy of the path; a view already built stays as it is.
    void setImagePath(std::optional<std::string> imagePath) { imagePath_ = std::move(imagePath); }

    /// Restyles the navigation bar, reads the image file and builds the scroll view around it.
    void loadView() override;
    /// Shows the navigation bar and opens at the minimum zoom scale.
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    /// Keeps scrollView and containerView: the next loadView replaces them.
    void viewDidUnload() override;
    /// Every orientation; the fit is not computed again on a rotation.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    /// The square container, whichever scroll view asks.
    std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;

private:
    std::optional<std::string> imagePath_;
    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIView> containerView_;
};
