// The hand-over of filter designs: publishers on several threads, one taker.
// A record taken is always one publisher's whole record, takes never go back
// to an older record, and once the publishers are done the latest record is
// the one taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DesignSlot.h"

namespace {

// Every value of stamp s's record is derived from s, each in its own way,
// so a record mixed from two publications shows at once.
DesignSlot<4>::Values recordOf(std::uint32_t s)
{
    const auto f = static_cast<float>(s);
    return {f, f + 0.5f, -f, f * 2.0f};
}

}  // namespace

TEST(DesignSlot, ThreadStressRecordsAreNeverMixed)
{
    // The publishers go on until the taker has taken a good many records
    // while they were at it (or for some seconds on a machine too busy).
    DesignSlot<4> slot;
    std::atomic<std::uint32_t> order{0};
    std::atomic<bool> stop{false};
    auto publisher = [&] {
        while (!stop.load()) {
            const std::uint32_t s = order.fetch_add(1) + 1;
            slot.publish(s, recordOf(s));
        }
    };
    std::thread a(publisher), b(publisher);
    std::uint32_t have = 0, lastTaken = 0;
    int mixed = 0, backwards = 0, taken = 0;
    auto look = [&] {
        DesignSlot<4>::Values v;
        if (slot.take(have, v) != DesignTaken::fresh)
            return;
        ++taken;
        mixed += v != recordOf(have);
        backwards += have <= lastTaken;
        lastTaken = have;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (taken < 20000 && std::chrono::steady_clock::now() < until)
        look();
    stop = true;
    a.join();
    b.join();
    look();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(have, order.load()) << "the latest record, once the publishers are done";
}

TEST(DesignSlot, StampsThatWrapAroundStillOrder)
{
    DesignSlot<2> slot;
    std::uint32_t have = 0;
    DesignSlot<2>::Values v;
    slot.publish(0xfffffffeu, {1.0f, 1.0f});
    slot.publish(3u, {2.0f, 2.0f});           // after the wrap: later
    slot.publish(0xfffffffdu, {9.0f, 9.0f});  // before it: ignored
    ASSERT_EQ(slot.take(have, v), DesignTaken::fresh);
    EXPECT_EQ(have, 3u);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(slot.take(have, v), DesignTaken::same);
}
