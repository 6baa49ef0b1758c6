/*
 * Turns an application package into live objects and takes them down again. Launching finds the
 * interface file's name in Info.txt, carries out that file line by line to make objects and join
 * them, and last calls the delegate. The application keeps the made objects alive in a list, and a
 * single static pointer keeps the application. Ending the run empties these in a set order,
 * waiting for the operation queues before and after.
 */
#include "UIKit/UIApplication.h"

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Returns the pointer by reference, so that sharedApplication can fill it and terminate can empty
// it.
std::shared_ptr<UIApplication>& sharedInstance()
{
    static std::shared_ptr<UIApplication> application;
    return application;
}

// The interface file can make windows, plain views and controllers of the platform's own.
const NSClassRegistration windowClass("UIWindow", NSMakeFactory<UIWindow>());
const NSClassRegistration viewClass("UIView", NSMakeFactory<UIView>());

std::string trim(const std::string& text)
{
    // Stripping "\r" lets files with Windows line ends read the same as others.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    // For "  a b " first is 2 and last is 4, so 3 characters are kept: "a b".
    return text.substr(first, last - first + 1);
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

// Reads exactly count numbers that must end the line: from 1 and count 4 need five fields, as in
// "frame 0 0 320 480". After a failure out may hold the numbers read so far, so use it only on
// true.
bool readNumbers(const std::vector<std::string>& fields, size_t from, size_t count, std::vector<float>& out)
{
    if (fields.size() != from + count)
        return false;
    out.clear();
    for (size_t i = from; i < fields.size(); ++i) {
        char* end = nullptr;
        const float value = std::strtof(fields[i].c_str(), &end);
        // strtof stops at the first character it cannot use; "12px" leaves end at the "p", and the
        // field is refused.
        if (!end || *end != '\0')
            return false;
        out.push_back(value);
    }
    return true;
}

} // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication()
{
    auto& application = sharedInstance();
    // Also makes a new application when terminate has dropped the last one.
    if (!application)
        application = std::make_shared<UIApplication>();
    return application;
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool)
{
    statusBarStyle_ = style;
    UIDisplay::setNeedsDisplay();
}

void UIApplication::setStatusBarHidden(bool hidden, bool)
{
    if (statusBarHidden_ == hidden)
        return;
    // Stored before the navigation controllers hear of it, so that isStatusBarHidden already gives
    // the new value during that call.
    statusBarHidden_ = hidden;
    if (keyWindow_)
        UINavigationController::statusBarDidChange(*keyWindow_);
    UIDisplay::setNeedsDisplay();
}

void UIApplication::setKeyWindow(std::shared_ptr<UIWindow> window)
{
    keyWindow_ = std::move(window);
    UIDisplay::setNeedsDisplay();
}

void UIApplication::didReceiveMemoryWarning()
{
    UIViewController::broadcastMemoryWarning();
}

std::string UIApplication::bundlePathOfExecutable()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    // readlink writes no closing zero, so the string is built from the returned length.
    std::string executable(path, static_cast<size_t>(length));
    const auto slash = executable.rfind('/');
    // "/opt/app/run" gives "/opt/app".
    return slash == std::string::npos ? "." : executable.substr(0, slash);
}

bool UIApplication::launchWithBundle(const std::string& bundlePath)
{
    // Set before anything is loaded, so the delegate can ask for the path while launching
    // finishes.
    bundlePath_ = bundlePath;
    // The information file: "key = value" lines; it names the main interface file.
    std::ifstream info(bundlePath + "/Info.txt");
    if (!info) {
        std::fprintf(stderr, "Orvelo: no application package at %s (Info.txt missing)\n", bundlePath.c_str());
        return false;
    }
    std::string interfaceName;
    for (std::string line; std::getline(info, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first "=", so a value may contain more of them. Lines with other keys are
        // passed over, and a repeated key's last value counts.
        const auto equals = line.find('=');
        if (equals != std::string::npos && trim(line.substr(0, equals)) == "NSMainNibFile")
            interfaceName = trim(line.substr(equals + 1));
    }
    if (interfaceName.empty()) {
        std::fprintf(stderr, "Orvelo: %s/Info.txt names no main interface file\n", bundlePath.c_str());
        return false;
    }
    if (!loadInterfaceFile(bundlePath + "/" + interfaceName))
        return false;
    // Called only after the whole file has loaded, when outlets are connected. A launch without a
    // delegate still succeeds.
    if (delegate_)
        delegate_->applicationDidFinishLaunching(std::static_pointer_cast<UIApplication>(shared_from_this()));
    return true;
}

// The interface file, one statement a line:
//   object <name> <Class>              makes an object of a registered class
//       frame <x> <y> <width> <height> (indented) sets a view's frame
//       backgroundColor <r> <g> <b> <a>
//   connect <name>.<outlet> = <name>   connects an outlet through the class's setter
//   delegate = <name>                  makes the object the application's delegate
bool UIApplication::loadInterfaceFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "Orvelo: cannot read the interface file %s\n", path.c_str());
        return false;
    }
    // Maps each name to its class name and object; the class name is kept because outlets are set
    // through it. The names last only for this load.
    std::map<std::string, std::pair<std::string, std::shared_ptr<NSObject>>> objects;
    std::string current;
    int number = 0;
    // Captures number by reference, so the message gives the line being read at the time of the
    // failure.
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "Orvelo: %s:%d: %s\n", path.c_str(), number, why.c_str());
        return false;
    };
    for (std::string line; std::getline(file, line);) {
        ++number;
        // Must be noted before trim removes the indent, which alone tells a property from a
        // statement.
        const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = words(line);
        if (indented) {
            // Properties go to the object declared last, even with connect lines between. Before
            // the first object current is empty and nothing is found.
            auto it = objects.find(current);
            auto view = it == objects.end() ? nullptr : std::dynamic_pointer_cast<UIView>(it->second.second);
            std::vector<float> n;
            if (!view)
                return fail("a property outside a view");
            // A wrong count or a bad number also falls through to the failure below: "frame 0 0
            // 320" has four fields, not five.
            if (fields[0] == "frame" && readNumbers(fields, 1, 4, n))
                view->setFrame(CGRectMake(n[0], n[1], n[2], n[3]));
            else if (fields[0] == "backgroundColor" && readNumbers(fields, 1, 4, n))
                view->setBackgroundColor(UIColor::colorWithRed(n[0], n[1], n[2], n[3]));
            else
                return fail("unknown property: " + line);
            continue;
        }
        if (fields[0] == "object" && fields.size() == 3) {
            auto object = NSCreateObjectOfClassNamed(fields[2]);
            if (!object)
                return fail("no class named " + fields[2]);
            current = fields[1];
            objects[current] = {fields[2], object};
            interfaceObjects_.push_back(object);
        } else if (fields[0] == "connect" && fields.size() == 4 && fields[2] == "=") {
            // Both names must be declared on earlier lines, since the file is read once from top
            // to bottom. Without a dot, dot is npos and the test below refuses the line before dot
            // + 1 is used.
            const auto dot = fields[1].find('.');
            const auto owner = objects.find(fields[1].substr(0, dot));
            const auto value = objects.find(fields[3]);
            if (dot == std::string::npos || owner == objects.end() || value == objects.end())
                return fail("unknown object in: " + line);
            if (!NSSetOutlet(owner->second.first, *owner->second.second, fields[1].substr(dot + 1), value->second.second))
                return fail("no outlet " + fields[1]);
        } else if (fields[0] == "delegate" && fields.size() == 3 && fields[1] == "=") {
            const auto object = objects.find(fields[2]);
            // Null stands for an unknown name as well as for an object that is no
            // UIApplicationDelegate.
            auto delegate = object == objects.end()
                                ? nullptr
                                : std::dynamic_pointer_cast<UIApplicationDelegate>(object->second.second);
            if (!delegate)
                return fail(fields[2] + " cannot be the application's delegate");
            delegate_ = std::move(delegate);
        } else {
            return fail("cannot read: " + line);
        }
    }
    return true;
}

void UIApplication::terminate()
{
    auto& loop = NSRunLoop::mainRunLoop();
    // Waiting comes before discarding: calls that the last operations post while finishing are
    // then dropped too.
    NSOperationQueue::waitUntilAllQueuesAreIdle();
    loop.discardPostedCalls();
    // The static pointer stays set during the teardown, so a destructor that asks for
    // sharedApplication gets this object and does not make a new one.
    if (auto application = sharedInstance()) {
        // The delegate goes first, as on the phone: it holds the screens and the window.
        application->delegate_.reset();
        // A delegate made by the interface file has a second reference in this list, so it can
        // live until here.
        application->interfaceObjects_.clear();
        application->keyWindow_.reset();
    }
    sharedInstance().reset();
    // Queues given up by the teardown end now; posted hand-backs of their last operations run.
    NSOperationQueue::waitUntilAllQueuesAreIdle();
    loop.runOnce();
    // Calls still posted after that one turn are dropped, so none is left for a later launch.
    loop.discardPostedCalls();
}
