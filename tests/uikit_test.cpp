// Views, screens and the navigation stack; the launch from a package.

#include "Foundation/NSClassRegistry.h"
#include "TestClock.h"
#include "TestHome.h"
#include "UIKit/UIKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A screen that records what the platform calls on it.
class RecordingScreen : public UIViewController {
public:
    // The log is borrowed, not owned, so the tests declare it before the screens that write to it.
    explicit RecordingScreen(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void loadView() override
    {
        // Logged before the base class builds the view, so this entry comes ahead of anything the
        // build sets off.
        log_->push_back(name_ + ".loadView");
        UIViewController::loadView();
    }
    void viewDidLoad() override { log_->push_back(name_ + ".viewDidLoad"); }
    void viewDidUnload() override { log_->push_back(name_ + ".viewDidUnload"); }
    void viewWillAppear(bool animated) override
    {
        // The suffix puts the flag into the entry, so one string comparison checks both the call
        // and whether it was animated.
        log_->push_back(name_ + ".viewWillAppear" + (animated ? "(animated)" : ""));
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

} // namespace

TEST(ViewController, BuildsItsViewWhenFirstNeededAndAgainAfterAnUnloadWhileCovered)
{
    // Declared first and so destroyed last: the hand-moved clock stays on the run loop for as long
    // as the window and screens live.
    TestClock clock;
    std::vector<std::string> log;
    auto root = std::make_shared<RecordingScreen>(&log, "root");
    auto navigation = UINavigationController::initWithRootViewController(root);
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    EXPECT_TRUE(log.empty()) << "nothing is built before the view is needed";

    window->addSubview(navigation->view());
    EXPECT_EQ(log, (std::vector<std::string>{"root.loadView", "root.viewDidLoad", "root.viewWillAppear"}));
    EXPECT_EQ(root->navigationController(), navigation);

    // A memory warning while the root is on screen changes nothing.
    log.clear();
    UIViewController::broadcastMemoryWarning();
    EXPECT_TRUE(log.empty());

    // Covered by a pushed screen, the root's view is unloaded by a warning and rebuilt on return.
    auto pushed = std::make_shared<RecordingScreen>(&log, "pushed");
    navigation->pushViewController(pushed, true);
    EXPECT_EQ(navigation->topViewController(), pushed);
    // Runs the animated push to its end, so that the root is fully covered when the warning comes.
    clock.advance(UINavigationController::transitionSeconds);
    UIViewController::broadcastMemoryWarning();
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_TRUE(pushed->isViewLoaded());

    log.clear();
    std::weak_ptr<UIViewController> watchPushed = pushed;
    // Drops the test's own reference, so that the pop below decides whether the screen expires.
    pushed.reset();
    // The clock is not moved after this pop, so the checks below must hold at once, without
    // waiting for a transition to run.
    navigation->popViewControllerAnimated(true);
    EXPECT_EQ(log, (std::vector<std::string>{"root.loadView", "root.viewDidLoad", "root.viewWillAppear(animated)"}));
    EXPECT_TRUE(watchPushed.expired()) << "a popped screen is given up";
    EXPECT_TRUE(root->view()->window() == window.get());
}

TEST(ViewController, RootIsNotPoppedAndTheBackButtonPops)
{
    TestClock clock;
    std::vector<std::string> log;
    auto root = std::make_shared<RecordingScreen>(&log, "root");
    auto navigation = UINavigationController::initWithRootViewController(root);
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->addSubview(navigation->view());
    // A stack of one has nothing to go back to: the pop returns null, and the size of 2 after the
    // push below shows that the root stayed.
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);

    navigation->pushViewController(std::make_shared<RecordingScreen>(&log, "next"), false);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    // Converting to a null view gives window coordinates, the ones sendTouch works in.
    const CGRect back = navigation->navigationBar()->convertRectToView(navigation->navigationBar()->backButtonRect(), nullptr);
    // Stops here if the bar offers no back button, since the middle of an empty rectangle would
    // make the touches below meaningless.
    ASSERT_GT(back.size.width, 0);
    const CGPoint middle = CGPointMake(CGRectGetMidX(back), CGRectGetMidY(back));
    window->sendTouch(UITouchPhase::Began, middle, 1, 0);
    window->sendTouch(UITouchPhase::Ended, middle, 1, 0);
    // The stack must shrink as soon as the touch ends; the clock is not advanced first.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(Views, TouchesReachTheViewUnderThemThroughScalesAndOffsets)
{
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    auto content = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto outer = UIView::initWithFrame(CGRectMake(10, 20, 300, 300));
    // The bounds origin shifts subviews the other way: x 0 inside outer lands at 10 - 50 = -40 in
    // the window.
    outer->setBounds(CGRectMake(50, 0, 300, 300)); // scrolled 50 points to the right
    window->addSubview(outer);
    outer->addSubview(content);
    content->setTransformScale(2); // now 200 by 200 about its centre (50, 50)
    auto button = UIButton::buttonWithType(UIButtonType::DetailDisclosure);
    button->setFrame(CGRectMake(60, 60, 29, 31));
    content->addSubview(button);

    int taps = 0;
    button->addTarget([&](UIControl&) { ++taps; });
    // The button's top left in the window: content frame (-50, -50) in outer, scrolled by 50,
    // then 60 × 2 into the scaled content.
    const CGPoint inside = button->convertPointToView(CGPointMake(5, 5), nullptr);
    // The sums give (40, 100): 10 - 50 - 50 + 130 across and 20 - 50 + 130 down. The 5 point inset
    // is doubled too, as it lies inside the scaled content.
    EXPECT_FLOAT_EQ(inside.x, 10 - 50 - 50 + (60 + 5) * 2);
    EXPECT_FLOAT_EQ(inside.y, 20 - 50 + (60 + 5) * 2);
    window->sendTouch(UITouchPhase::Began, inside, 1, 0);
    window->sendTouch(UITouchPhase::Ended, inside, 1, 0);
    EXPECT_EQ(taps, 1);

    // Released outside the button: no action.
    window->sendTouch(UITouchPhase::Began, inside, 1, 0);
    // In the window the button covers x 30 to 88 and y 90 to 152, its 29 by 31 points doubled, so
    // (300, 470) is well outside. The count stays at 1 from the first tap.
    window->sendTouch(UITouchPhase::Ended, CGPointMake(300, 470), 1, 0);
    EXPECT_EQ(taps, 1);
}

namespace {

class TestDelegate : public NSObject, public UIApplicationDelegate {
public:
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }
    std::shared_ptr<UIWindow> window() const { return window_; }
    void applicationDidFinishLaunching(std::shared_ptr<UIApplication>) override
    {
        launched = true;
        // A delegate with no window connected still counts as launched.
        if (window_)
            window_->makeKeyAndVisible();
    }
    bool launched = false;

private:
    std::shared_ptr<UIWindow> window_;
};

// Registered during static initialisation, before the tests run, under the name that the interface
// files below use. The outlet's name is what lets a line such as "connect app.window = window"
// reach setWindow.
const NSClassRegistration testDelegateClass("TestDelegate", NSMakeFactory<TestDelegate>(),
                                            {NSOutlet("window", &TestDelegate::setWindow)});

// Writes a package with this interface file into the program's one package folder (removed at the
// program's end) and returns the folder.
std::string writePackage(const std::string& interface)
{
    // Static, so later calls reuse the folder and overwrite both files; a package written earlier
    // is no longer there to launch.
    static const TempFolder dir("orvelo-package");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the path is returned.
    std::ofstream(dir / "Info.txt") << "# test package\nNSMainNibFile = Main.ui\n";
    std::ofstream(dir / "Main.ui") << interface;
    return dir.path().string();
}

} // namespace

TEST(Application, LaunchMakesTheInterfaceFilesObjectsAndConnectsThem)
{
    const auto package = writePackage("object app TestDelegate\n"
                                      "object window UIWindow\n"
                                      "    frame 0 0 320 480\n"
                                      "connect app.window = window\n"
                                      "delegate = app\n");
    auto application = UIApplication::sharedApplication();
    // Asserted rather than expected, because the rest of the test reads through the delegate that
    // the launch makes.
    ASSERT_TRUE(application->launchWithBundle(package));
    auto delegate = std::dynamic_pointer_cast<TestDelegate>(application->delegate());
    ASSERT_TRUE(delegate);
    // Set only in applicationDidFinishLaunching, so this shows that the launch called the
    // delegate, not just that it made one.
    EXPECT_TRUE(delegate->launched);
    ASSERT_TRUE(delegate->window());
    EXPECT_EQ(application->keyWindow(), delegate->window());
    EXPECT_EQ(delegate->window()->frame(), CGRectMake(0, 0, 320, 480));

    // The test lets go of its own references to the delegate and the application first; otherwise
    // they would keep the delegate alive and the check after terminate would fail whatever
    // terminate released.
    std::weak_ptr<TestDelegate> watch = delegate;
    delegate.reset();
    application.reset();
    UIApplication::terminate();
    EXPECT_TRUE(watch.expired());
}

TEST(Application, APackageThatCannotBeReadFailsTheLaunch)
{
    // Three ways to fail: a class that is not registered, a connection between objects that were
    // not declared, and a frame with two numbers where the package above gives four.
    for (const char* interface : {"object app NoSuchClass\n", "connect app.window = window\n", "object app TestDelegate\n  frame 1 2\n"}) {
        SCOPED_TRACE(interface);
        EXPECT_FALSE(UIApplication::sharedApplication()->launchWithBundle(writePackage(interface)));
        // Ends the application after a failed launch as well, so that each round starts with its
        // own.
        UIApplication::terminate();
    }
    // Here the folder itself does not exist, so the launch fails before there is an interface file
    // to read.
    EXPECT_FALSE(UIApplication::sharedApplication()->launchWithBundle("/nonexistent/Orvelo.app"));
    UIApplication::terminate();
}
