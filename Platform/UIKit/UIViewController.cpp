/*
 * Builds a controller's view on demand, drops it on a memory warning while it is off the window,
 * and links the two for the responder chain. The controller owns the view, and the view points
 * back with a raw pointer that setView and the destructor keep in step. Constructor and destructor
 * maintain the list that the warning is sent to.
 */
#include "UIKit/UIViewController.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <vector>

namespace {

// Every controller alive, for the memory warning; main thread only.
std::vector<UIViewController*>& liveControllers()
{
    static std::vector<UIViewController*> controllers;
    return controllers;
}

} // namespace

UIViewController::UIViewController()
{
    liveControllers().push_back(this);
}

UIViewController::~UIViewController()
{
    std::erase(liveControllers(), this);
    // The view may have been given to another controller since; only a link that still points here
    // is cleared.
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
}

std::shared_ptr<UIView> UIViewController::view()
{
    if (!view_) {
        loadView();
        // Covers an override of loadView that sets no view. The view is in place before
        // viewDidLoad runs, so calling view() from there does not load again.
        if (!view_)
            setView(UIView::initWithFrame(UIScreen::mainScreen()->applicationFrame()));
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_)
        view_->viewController_ = this;
}

void UIViewController::loadView()
{
    setView(UIView::initWithFrame(UIScreen::mainScreen()->applicationFrame()));
}

void UIViewController::didReceiveMemoryWarning()
{
    // A view in a window stays. Otherwise it is released, and the next call to view() builds a new
    // one.
    if (view_ && !view_->window()) {
        setView(nullptr);
        viewDidUnload();
    }
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return orientation == UIInterfaceOrientation::Portrait;
}

void UIViewController::setTitle(std::optional<std::string> title)
{
    title_ = std::move(title);
    if (auto navigation = navigationController())
        navigation->navigationBar()->setNeedsDisplay();
}

UIResponder* UIViewController::nextResponder() const
{
    // Starts from the superview, since the view itself already passed the touch here; going back
    // to it would loop.
    if (view_)
        return view_->superview().get();
    return nullptr;
}

void UIViewController::broadcastMemoryWarning()
{
    // Hold every controller while warning it: a warning may release others.
    std::vector<std::shared_ptr<UIViewController>> controllers;
    // A controller that no shared_ptr owns cannot be held, so it is skipped.
    for (auto* controller : liveControllers())
        if (auto alive = std::dynamic_pointer_cast<UIViewController>(controller->weak_from_this().lock()))
            controllers.push_back(std::move(alive));
    for (auto& controller : controllers)
        controller->didReceiveMemoryWarning();
}
