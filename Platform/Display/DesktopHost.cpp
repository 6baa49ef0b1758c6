#include "Display/DesktopHost.h"
#include "Display/ScreenFrame.h"

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <mutex>
#include <string>

// ---- The testable pieces ----

int DesktopHost::chooseScale(const char* setting, int usableWidth, int usableHeight)
{
    if (setting && setting[0] >= '1' && setting[0] <= '3' && setting[1] == '\0')
        return setting[0] - '0';
    const bool unknown = usableWidth <= 0 || usableHeight <= 0;
    return unknown || (usableWidth >= 640 && usableHeight >= 960) ? 2 : 1;
}

std::optional<DesktopHost::PointerTouches::Touch> DesktopHost::PointerTouches::press(CGPoint point, double time)
{
    if (down_)
        return std::nullopt;
    const CGFloat dx = point.x - lastPressPoint_.x, dy = point.y - lastPressPoint_.y;
    const bool again = tapCount_ > 0 && time - lastPressTime_ <= doubleTapInterval
        && dx * dx + dy * dy <= doubleTapDistance * doubleTapDistance;
    tapCount_ = again ? tapCount_ + 1 : 1;
    lastPressTime_ = time;
    lastPressPoint_ = point;
    current_ = point;
    down_ = true;
    return Touch { UITouchPhase::Began, point, tapCount_ };
}

std::optional<DesktopHost::PointerTouches::Touch> DesktopHost::PointerTouches::move(CGPoint point)
{
    if (!down_ || point == current_)
        return std::nullopt;
    current_ = point;
    return Touch { UITouchPhase::Moved, point, tapCount_ };
}

std::optional<DesktopHost::PointerTouches::Touch> DesktopHost::PointerTouches::release(CGPoint point)
{
    if (!down_)
        return std::nullopt;
    down_ = false;
    current_ = point;
    return Touch { UITouchPhase::Ended, point, tapCount_ };
}

std::optional<DesktopHost::PointerTouches::Touch> DesktopHost::PointerTouches::cancel()
{
    if (!down_)
        return std::nullopt;
    down_ = false;
    tapCount_ = 0; // a cancelled touch starts no double tap
    return Touch { UITouchPhase::Cancelled, current_, 1 };
}

// ---- The window ----

namespace {

constexpr double frameInterval = 1.0 / 60;
// A wheel notch zooms by this factor; a touchpad's pinch reports the change of the fingers'
// distance as a fraction of the pad, about a third of which is the distance itself.
constexpr double wheelZoomPerNotch = 1.2;
constexpr double gestureZoomPerPad = 3;

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// What a posting thread touches: the user event to push, and whether the window still exists.
// Shared with the run loop's wake-up handler so that a late post from a finishing thread finds
// the window gone instead of a destroyed SDL.
struct WakeUp {
    std::mutex mutex;
    bool open = true;
    bool pending = false; // one wake-up event in the queue is enough
    Uint32 eventType = 0;

    void post()
    {
        std::lock_guard lock(mutex);
        if (!open || pending)
            return;
        SDL_Event event {};
        event.type = eventType;
        if (SDL_PushEvent(&event) == 1)
            pending = true;
    }
    void received()
    {
        std::lock_guard lock(mutex);
        pending = false;
    }
    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
};

class Window {
public:
    ~Window()
    {
        if (surface_)
            cairo_surface_destroy(surface_);
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
    }

    bool open(int scale)
    {
        scale_ = scale;
        width_ = 320 * scale;
        height_ = 480 * scale;
        window_ = SDL_CreateWindow("Orvelo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
            SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_)
            return false;
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_)
            return false;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
        if (!texture_)
            return false;
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }

    /// Steps the animations and draws the key window into the image, then shows it.
    void draw(double now)
    {
        DisplayDrawFrame(surface_, scale_, now);
        SDL_UpdateTexture(
            texture_, nullptr, cairo_image_surface_get_data(surface_), cairo_image_surface_get_stride(surface_));
        present();
    }

    /// Shows the last frame again (the window was uncovered).
    void present()
    {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    /// A position in the window (SDL's window coordinates) in screen points.
    CGPoint pointAt(int x, int y) const
    {
        int w = width_, h = height_;
        SDL_GetWindowSize(window_, &w, &h);
        return CGPointMake(static_cast<CGFloat>(x) * 320 / static_cast<CGFloat>(std::max(w, 1)),
            static_cast<CGFloat>(y) * 480 / static_cast<CGFloat>(std::max(h, 1)));
    }

    CGPoint pointerPoint() const
    {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return pointAt(x, y);
    }

private:
    int scale_ = 2;
    int width_ = 0;
    int height_ = 0;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
};

// The run loop's idle work: draw when needed, then wait for the window's events until the next
// timer (or the next animation frame) is due, and hand the events on.
class Host {
public:
    Host(Window& window, std::shared_ptr<WakeUp> wakeUp)
        : window_(window)
        , wakeUp_(std::move(wakeUp))
    {
    }

    void idle(double maxWait)
    {
        // Frames come at most frameInterval apart: an animation runs at that rate, and a screen
        // that keeps asking for display while it draws cannot spin the loop.
        auto& loop = NSRunLoop::mainRunLoop();
        const double now = loop.now();
        if (UIDisplay::needsDisplay() && now - lastFrame_ >= frameInterval) {
            window_.draw(now);
            lastFrame_ = now;
            exposed_ = false;
            if (!drewFirstFrame_) {
                drewFirstFrame_ = true;
                if (isSet("ORVELO_EXIT_AFTER_FIRST_FRAME")) {
                    std::fprintf(stderr, "Orvelo: first frame at %.6f\n", NSSystemClock().now());
                    loop.stop();
                    return;
                }
            }
        } else if (exposed_) {
            window_.present();
            exposed_ = false;
        }

        double wait = maxWait;
        if (UIDisplay::needsDisplay()) // animating, or changed since the frame
            wait = std::min(wait, std::max(0.0, lastFrame_ + frameInterval - loop.now()));
        if (loop.postedCallCount() > 0)
            wait = 0;

        SDL_Event event;
        bool got;
        if (wait <= 0) {
            got = SDL_PollEvent(&event) == 1;
        } else {
            // Rounded up, so that a timer is never woken for early and spun on.
            const double ms = std::ceil(std::min(wait, 86400.0) * 1000);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1;
        }
        while (got) {
            handle(event);
            got = SDL_PollEvent(&event) == 1;
        }
    }

private:
    void handle(const SDL_Event& event)
    {
        auto& loop = NSRunLoop::mainRunLoop();
        if (event.type == wakeUp_->eventType) {
            wakeUp_->received();
            return;
        }
        switch (event.type) {
        case SDL_QUIT:
            loop.stop();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                loop.stop();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
                exposed_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                deliver(pointer_.cancel());
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                deliver(pointer_.press(window_.pointAt(event.button.x, event.button.y), loop.now()));
            break;
        case SDL_MOUSEMOTION:
            deliver(pointer_.move(window_.pointAt(event.motion.x, event.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                deliver(pointer_.release(window_.pointAt(event.button.x, event.button.y)));
            break;
        case SDL_MOUSEWHEEL: {
            double notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            if (notches != 0)
                pinch(std::pow(wheelZoomPerNotch, notches), window_.pointerPoint());
            break;
        }
        case SDL_MULTIGESTURE:
            if (event.mgesture.numFingers == 2 && event.mgesture.dDist != 0)
                pinch(std::max(0.5, 1 + gestureZoomPerPad * event.mgesture.dDist), window_.pointerPoint());
            break;
        default:
            break;
        }
    }

    void deliver(const std::optional<DesktopHost::PointerTouches::Touch>& touch)
    {
        if (!touch)
            return;
        if (auto window = UIApplication::sharedApplication()->keyWindow())
            window->sendTouch(touch->phase, touch->point, touch->tapCount, NSRunLoop::mainRunLoop().now());
    }

    void pinch(double scale, CGPoint point)
    {
        if (auto window = UIApplication::sharedApplication()->keyWindow())
            window->sendPinch(static_cast<CGFloat>(scale), point);
    }

    Window& window_;
    std::shared_ptr<WakeUp> wakeUp_;
    DesktopHost::PointerTouches pointer_;
    double lastFrame_ = -1e9;
    bool exposed_ = false;
    bool drewFirstFrame_ = false;
};

int runInWindow()
{
    SDL_Rect usable { 0, 0, 0, 0 };
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = DesktopHost::chooseScale(std::getenv("ORVELO_SCALE"), usable.w, usable.h);
    UIScreen::mainScreen()->setScale(static_cast<CGFloat>(scale));

    Window window;
    if (!window.open(scale)) {
        std::fprintf(stderr, "Orvelo: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }

    auto application = UIApplication::sharedApplication();
    if (!application->launchWithBundle(UIApplication::bundlePathOfExecutable())) {
        UIApplication::terminate();
        return 1;
    }

    auto wakeUp = std::make_shared<WakeUp>();
    wakeUp->eventType = SDL_RegisterEvents(1);
    auto& loop = NSRunLoop::mainRunLoop();
    loop.setWakeUpHandler([wakeUp] { wakeUp->post(); });
    Host host(window, wakeUp);
    loop.setIdleHandler([&host](double maxWait) { host.idle(maxWait); });

    loop.run();

    loop.setIdleHandler(nullptr);
    UIApplication::terminate();
    wakeUp->close();
    loop.setWakeUpHandler(nullptr);
    return 0;
}

} // namespace

int UIApplicationMain(int, char*[], const char*, const char*)
{
    // Unless a driver is asked for, only the display that is named is tried: SDL would otherwise
    // try every driver in turn (the Wayland library printing its own complaints) and settle on
    // one that shows nothing.
    if (!isSet("SDL_VIDEODRIVER")) {
        const bool x11 = isSet("DISPLAY"), wayland = isSet("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            std::fprintf(
                stderr, "Orvelo: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
            return 1;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    }
    // The screen is drawn by cairo on the processor; all the renderer does is copy one texture
    // to the window, which SDL's software renderer does at once, where a GPU context would first
    // cost its start (about 100 ms with Mesa's software GL). SDL_RENDER_DRIVER still overrides.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetMainReady();
    // Loading the fonts' configuration is a good part of the first frame's cost, and nothing
    // else needs the processor while SDL connects to the display: start it now.
    std::thread warmUp([] { CGContext::measureText("Orvelo", CGFont {}); });
    const bool connected = SDL_Init(SDL_INIT_VIDEO) == 0;
    warmUp.join();
    if (!connected) {
        std::fprintf(stderr, "Orvelo: no display to open a window on (%s)\n", SDL_GetError());
        return 1;
    }
    const int status = runInWindow();
    SDL_Quit();
    return status;
}
