// The desktop host's pieces that need no window: the scale factor it picks, and how it turns the
// pointer into touches and tap counts.

#include "Display/DesktopHost.h"

#include <gtest/gtest.h>

using DesktopHost::PointerTouches;

// A setting of 1, 2 or 3 is taken as asked, whatever the display. With any other setting or none,
// scale 2 is picked when its 640 by 960 pixels fit or the size is unknown, and 1 otherwise:
// 1366x768 has 768 < 960 and gets 1.
TEST(DesktopHostScale, SettingWinsAndTheDisplayDecidesOtherwise)
{
    struct Case {
        const char* setting;
        int width, height;
        int expected;
    };
    const Case cases[] = {
        { nullptr, 1920, 1080, 2 }, // fits
        { nullptr, 640, 960, 2 }, // fits exactly (the test server's screen)
        { nullptr, 1366, 768, 1 }, // too short for 960 pixels
        { nullptr, 600, 1200, 1 }, // too narrow for 640
        { nullptr, 0, 0, 2 }, // the display's size is unknown
        { "1", 3840, 2160, 1 },
        { "3", 1366, 768, 3 }, // asked for, even if it does not fit
        { "2", 800, 600, 2 },
        { "4", 1366, 768, 1 }, // not a scale the platform has: ignored
        { "", 1366, 768, 1 },
        { "3x", 1366, 768, 1 },
        { "0", 800, 600, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopHost::chooseScale(c.setting, c.width, c.height), c.expected)
            << (c.setting ? c.setting : "(none)") << " on " << c.width << "x" << c.height;
}

TEST(DesktopHostPointer, PressDragReleaseIsOneTouch)
{
    PointerTouches pointer;
    EXPECT_FALSE(pointer.move({ 10, 10 })) << "motion without a press is no touch";
    EXPECT_FALSE(pointer.release({ 10, 10 }));

    auto began = pointer.press({ 10, 20 }, 5.0);
    ASSERT_TRUE(began);
    EXPECT_EQ(began->phase, UITouchPhase::Began);
    EXPECT_EQ(began->point, CGPointMake(10, 20));
    EXPECT_EQ(began->tapCount, 1);
    // The refused press must leave the open touch as it was. It comes 0.01 s later and 2 points
    // away, near enough to raise a tap count, yet the release below still reports 1.
    EXPECT_FALSE(pointer.press({ 12, 20 }, 5.01)) << "a second button while one is down";

    auto moved = pointer.move({ 30, 40 });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->phase, UITouchPhase::Moved);
    EXPECT_EQ(moved->point, CGPointMake(30, 40));
    EXPECT_FALSE(pointer.move({ 30, 40 })) << "no motion, no touch";

    // No move to this point came first, so the ended touch must carry the release's own point, not
    // the last moved one.
    auto ended = pointer.release({ 31, 41 });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, UITouchPhase::Ended);
    EXPECT_EQ(ended->point, CGPointMake(31, 41));
    EXPECT_EQ(ended->tapCount, 1);
    EXPECT_FALSE(pointer.isDown());
    EXPECT_FALSE(pointer.move({ 50, 50 }));
}

TEST(DesktopHostPointer, TapCountCountsQuickNearbyPresses)
{
    struct Case {
        const char* what;
        double secondPressAfter;
        CGPoint secondPoint;
        int expected;
    };
    // Time runs from press to press and distance from point to point. The second case is 0.34 s
    // and about 6.4 points away (5 across, 4 up) and still counts; 0.5 s or 30 points starts again
    // at 1.
    const CGPoint first { 100, 100 };
    const Case cases[] = {
        { "quick and on the spot", 0.2, first, 2 },
        { "just within the interval", 0.34, { 105, 96 }, 2 },
        { "too late", 0.5, first, 1 },
        { "too far", 0.2, { 100, 130 }, 1 },
    };
    for (const auto& c : cases) {
        PointerTouches pointer;
        pointer.press(first, 10.0);
        pointer.release(first);
        auto second = pointer.press(c.secondPoint, 10.0 + c.secondPressAfter);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->tapCount, c.expected) << c.what;
        EXPECT_EQ(pointer.release(c.secondPoint)->tapCount, c.expected) << c.what << ": the release keeps the count";
    }
}

TEST(DesktopHostPointer, ThirdQuickPressCountsOnAndACancelStartsAfresh)
{
    PointerTouches pointer;
    for (int tap = 1; tap <= 3; ++tap) {
        EXPECT_EQ(pointer.press({ 50, 50 }, 1.0 + 0.2 * tap)->tapCount, tap);
        pointer.release({ 50, 50 });
    }

    pointer.press({ 50, 50 }, 2.0);
    pointer.move({ 60, 60 });
    // cancel() takes no point, so the cancelled touch reports the last one moved to, 60,60 here.
    auto cancelled = pointer.cancel();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->phase, UITouchPhase::Cancelled);
    EXPECT_EQ(cancelled->point, CGPointMake(60, 60));
    EXPECT_FALSE(pointer.isDown());
    EXPECT_FALSE(pointer.cancel()) << "nothing left to cancel";
    EXPECT_FALSE(pointer.release({ 60, 60 })) << "the cancelled touch is over";
    // This press is 0.1 s after the cancelled one and on the same spot, so time and distance alone
    // would count it on; the cancel has to clear the count.
    EXPECT_EQ(pointer.press({ 50, 50 }, 2.1)->tapCount, 1) << "a cancelled touch was no tap";
}
