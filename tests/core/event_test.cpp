/*
 * Checks platform::Event's auto and manual reset modes, and that a blocked wait returns true once
 * another thread sets the event.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::Event;

TEST(Event, AutoResetIsConsumedByOneWait) {
    Event event(Event::Reset::Auto);
    EXPECT_FALSE(event.wait(0ms));
    event.set();
    // In auto mode, the wait that sees the event set also clears it, so the next zero-time wait
    // fails.
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_FALSE(event.wait(0ms));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(Event::Reset::Manual, true);
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_TRUE(event.wait(0ms));
    event.reset();
    EXPECT_FALSE(event.wait(0ms));
}

TEST(Event, WaitWakesWhenAnotherThreadSets) {
    Event event(Event::Reset::Auto);
    std::thread setter([&] {
        // The delay makes it likely that wait is already blocking when set runs; the 5 s limit
        // only bounds a hang.
        std::this_thread::sleep_for(20ms);
        event.set();
    });
    EXPECT_TRUE(event.wait(5s));
    setter.join();
}

}  // namespace
