/*
 * Keeps a stack of screens and shows the last one's view beneath two bars. A push or pop warns the
 * old top screen, changes the stack and, once the container view is loaded, makes the remaining
 * appearance calls around showTopView, which swaps the views at once. An animated change then
 * hands both views to the container, whose stepAnimation moves their frames until the time is up.
 * The hidden flags of the bars are kept here and applied again at each layout, so they can be set
 * before the view exists.
 */
#include "UIKit/UINavigationController.h"

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

// The navigation controller's own view: it slides the incoming screen's view over the outgoing
// one during an animated transition, and keeps the bars on top.
class UINavigationController::ContainerView : public UIView {
public:
    // The reference back is weak because the controller holds this view; a strong one would keep
    // both alive for good.
    explicit ContainerView(std::weak_ptr<UINavigationController> owner) : owner_(std::move(owner)) {}

    // Entering a window is the first showing of the screen on top.
    void didMoveToWindow() override
    {
        // Without a window nothing is being shown, so the top screen is not told that it will
        // appear.
        if (auto owner = owner_.lock(); owner && window())
            owner->viewWillAppear(false);
    }

    // The frame follows the status bar (hidden by a full-screen screen, shown again later).
    void layoutSubviews() override
    {
        if (auto owner = owner_.lock())
            owner->layoutContent();
    }

    // Expects the incoming view to be in the hierarchy already and the outgoing one to be out of
    // it, as showTopView leaves them. Holding the outgoing view here keeps it alive to be drawn.
    void beginTransition(std::shared_ptr<UIView> outgoing, std::shared_ptr<UIView> incoming, bool forward)
    {
        outgoing_ = std::move(outgoing);
        incoming_ = std::move(incoming);
        forward_ = forward;
        start_ = NSRunLoop::mainRunLoop().now();
        UIDisplay::requestAnimationFrames(std::static_pointer_cast<UIView>(shared_from_this()));
    }

    bool stepAnimation(double now) override
    {
        // A frame that arrives after finish() has cut the slide short finds no incoming view and
        // ends the animation.
        if (!incoming_)
            return false;
        const double t = std::clamp((now - start_) / transitionSeconds, 0.0, 1.0);
        if (t >= 1.0) {
            finish();
            return false;
        }
        // The slide starts fast and slows down. Halfway in time (t = 0.5) eased is 0.75, so in a
        // view 320 wide a push has the incoming view at x = 80 and the outgoing one at x = -72; a
        // pop has them at -80 and 240.
        const double eased = 1 - (1 - t) * (1 - t);
        const CGFloat width = bounds().size.width;
        CGRect in = bounds();
        in.origin.x = static_cast<CGFloat>((forward_ ? 1 : -1) * width * (1 - eased));
        incoming_->setFrame(in);
        if (outgoing_) {
            CGRect out = bounds();
            out.origin.x = static_cast<CGFloat>((forward_ ? -0.3 : 1.0) * width * eased);
            outgoing_->setFrame(out);
        }
        return true;
    }

    // Runs when the time is up, and from showTopView before each swap, so a slide that is
    // interrupted leaves its incoming view filling the container. With no slide under way it
    // changes nothing.
    void finish()
    {
        if (incoming_)
            incoming_->setFrame(bounds());
        // The outgoing view was taken off the screen when the stack changed; it was only drawn.
        outgoing_.reset();
        incoming_.reset();
    }

    void drawRect(CGContext& context, CGRect) override
    {
        // The outgoing screen is no longer in the hierarchy; draw it beneath while it slides.
        if (outgoing_)
            outgoing_->drawLayer(context);
    }

private:
    std::weak_ptr<UINavigationController> owner_;
    std::shared_ptr<UIView> outgoing_;
    // Null when no slide is under way; stepAnimation relies on this.
    std::shared_ptr<UIView> incoming_;
    // True for a push, where the new screen comes in from the right; false for a pop, where it
    // comes from the left.
    bool forward_ = true;
    // The run loop time, in seconds, at which the slide began; the time given to stepAnimation
    // must come from the same clock.
    double start_ = 0;
};

// The bar and the root refer back to the controller through a shared pointer, which does not exist
// yet inside the constructor, so they are connected here. A null root leaves the stack empty.
std::shared_ptr<UINavigationController>
UINavigationController::initWithRootViewController(const std::shared_ptr<UIViewController>& root)
{
    auto navigation = std::make_shared<UINavigationController>();
    navigation->navigationBar_ = std::make_shared<UINavigationBar>(navigation);
    if (root) {
        root->navigationController_ = navigation;
        navigation->stack_.push_back(root);
    }
    return navigation;
}

UINavigationController::UINavigationController()
{
    // The bars exist before the view: a root screen styles them while its own view loads.
    toolbar_ = std::make_shared<UIToolbar>();
    // Agrees with the initial toolbarHidden_, which layoutBars does not apply until the view is
    // loaded.
    toolbar_->setHidden(true);
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

void UINavigationController::loadView()
{
    // The bar is still missing when the controller was not made by initWithRootViewController.
    if (!navigationBar_)
        navigationBar_ = std::make_shared<UINavigationBar>(
            std::static_pointer_cast<UINavigationController>(shared_from_this()));
    auto container = std::make_shared<ContainerView>(std::static_pointer_cast<UINavigationController>(shared_from_this()));
    container->setFrame(UIScreen::mainScreen()->applicationFrame());
    container->setBackgroundColor(UIColor::blackColor());
    container->setClipsToBounds(true);
    // Must come before layoutBars and showTopView, as both return early while no view is loaded.
    setView(container);
    container->addSubview(navigationBar_);
    container->addSubview(toolbar_);
    layoutBars();
    showTopView(false, true);
}

void UINavigationController::viewWillAppear(bool animated)
{
    if (auto top = topViewController())
        top->viewWillAppear(animated);
}

void UINavigationController::layoutContent()
{
    layoutBars();
    if (shownView_)
        shownView_->setFrame(view()->bounds());
}

// Looks at the window's direct subviews only, and knows a navigation controller's view by its
// ContainerView type.
void UINavigationController::statusBarDidChange(UIWindow& window)
{
    // A navigation controller's view fills the application frame, which the status bar shapes.
    for (const auto& subview : window.subviews())
        if (std::dynamic_pointer_cast<ContainerView>(subview))
            subview->setFrame(UIScreen::mainScreen()->applicationFrame());
}

void UINavigationController::layoutBars()
{
    if (!isViewLoaded())
        return;
    const CGRect box = view()->bounds();
    navigationBar_->setFrame(CGRectMake(0, 0, box.size.width, barHeight));
    navigationBar_->setHidden(navigationBarHidden_);
    // In a container 460 points high the toolbar starts at y = 416.
    toolbar_->setFrame(CGRectMake(0, box.size.height - barHeight, box.size.width, barHeight));
    toolbar_->setHidden(toolbarHidden_);
}

// Brings the views in line with the stack, so the stack must be changed before the call. It does
// nothing while the stack is empty or the view is not loaded.
void UINavigationController::showTopView(bool animated, bool forward)
{
    auto top = topViewController();
    if (!isViewLoaded() || !top)
        return;
    auto container = std::static_pointer_cast<ContainerView>(view());
    container->finish();
    auto incoming = top->view();
    auto outgoing = shownView_;
    // If the same view is to be shown again it stays in the hierarchy, and there is nothing to
    // slide.
    if (outgoing && outgoing != incoming)
        outgoing->removeFromSuperview();
    incoming->setFrame(container->bounds());
    // Index 0 puts the screen beneath both bars.
    container->insertSubviewAtIndex(incoming, 0);
    shownView_ = incoming;
    if (animated && outgoing && outgoing != incoming)
        container->beginTransition(outgoing, incoming, forward);
}

// Ignores a null controller and one that is already on the stack, so a screen is never on it
// twice.
void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated)
{
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
        return;
    auto previous = topViewController();
    if (previous)
        previous->viewWillDisappear(animated);
    // Set before view() is called below, so that the screen can reach its navigation controller
    // while its view loads.
    controller->navigationController_ = std::static_pointer_cast<UINavigationController>(shared_from_this());
    stack_.push_back(controller);
    if (isViewLoaded()) {
        // Loads the view first, so that viewWillAppear finds it built.
        controller->view();
        controller->viewWillAppear(animated);
        showTopView(animated, true);
        if (previous)
            previous->viewDidDisappear(animated);
        controller->viewDidAppear(animated);
    }
    navigationBar()->setNeedsDisplay();
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped; with fewer than two screens the result is null.
    if (stack_.size() < 2)
        return nullptr;
    // This reference keeps the screen alive through the calls below, after the stack has let go of
    // it.
    auto popped = stack_.back();
    popped->viewWillDisappear(animated);
    stack_.pop_back();
    auto top = topViewController();
    if (isViewLoaded()) {
        top->view(); // builds it again when a memory warning unloaded it
        top->viewWillAppear(animated);
        showTopView(animated, false);
        popped->viewDidDisappear(animated);
        top->viewDidAppear(animated);
    }
    // Cleared only after the disappearance calls, which can therefore still reach the controller.
    popped->navigationController_.reset();
    if (navigationBar_)
        navigationBar_->setNeedsDisplay();
    return popped;
}

// The second argument is not used: the bar changes at once. The flag is stored too, because
// layoutBars sets the bar from it.
void UINavigationController::setNavigationBarHidden(bool hidden, bool)
{
    navigationBarHidden_ = hidden;
    if (navigationBar_)
        navigationBar_->setHidden(hidden);
}

void UINavigationController::setToolbarHidden(bool hidden, bool)
{
    toolbarHidden_ = hidden;
    toolbar_->setHidden(hidden);
}
