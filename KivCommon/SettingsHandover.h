// The decoder engine's settings on their way from the threads that change
// them to the audio thread: each setting one indivisible value, and the
// filter designs that setter calls publish, stamped in the order of the calls.
//
// A setter that re-designs a filter group records, on its own thread, what the
// design needs (the values of that moment, and only when the design is
// accepted then) and publishes the record; the audio thread takes the latest
// record of each group at its next block. So each group carries the design
// that the setter calls, applied one by one as they came, would have left,
// however many of them fall between two blocks. No lock, no allocation.
#pragma once

#include <atomic>
#include <cstdint>

#include "DecoderValues.h"
#include "DesignSlot.h"

class SettingsHandover {
public:
    // The settings, as physical values (the method as its normalised value,
    // the rate in Hz).
    enum class Setting { lpGain, hpGain, fCut, distComp, nfcDist, seq, fs };
    // Filter groups that a setting feeds.
    enum : unsigned { kShelves = 1u, kCrossovers = 2u, kNearField = 4u };

    // The settings one block works with, read once.
    struct Settings {
        float lp, hp, fCut, distComp, nfcDist, seq, fs;
    };
    // What each group's design needs: shelves fs, fCut and the two patterns;
    // crossovers fCut and fs; near-field filters the encoded distance, the
    // loudspeaker distance and fs.
    using ShelfDesign = DesignSlot<4>;
    using CrossoverDesign = DesignSlot<2>;
    using NearFieldDesign = DesignSlot<3>;

    // The designs a look found that the filters do not carry yet.
    struct Taken {
        bool shelves = false, crossovers = false, nearField = false;
        ShelfDesign::Values shelf{};
        CrossoverDesign::Values crossover{};
        NearFieldDesign::Values near{};
    };

    float get(Setting which) const { return value(which).load(std::memory_order_relaxed); }

    // Any thread: stores the value, then records the designs of `groups`
    // (none: the value alone, no stamp taken).
    void set(Setting which, float physical, unsigned groups);

    // What the audio side works with. Within the setters' ranges this is the
    // stored values themselves; values that no host should send are brought
    // to the nearest usable one, so that every design stays stable and every
    // gain finite. The stored values keep what was set.
    Settings settings() const;

    // Audio thread (or processing off): settings() as of the latest setter
    // call seen, read again only when a setter has stored a value since the
    // last read, so that a block of unchanged settings costs one load.
    const Settings& current()
    {
        const std::uint32_t now = changes.load(std::memory_order_acquire);
        if (now != heldChanges) {
            held = settings();
            heldChanges = now;
        }
        return held;
    }

    // Audio thread: whether a design may have been published since the last
    // take(); when not, take(false, ...) would find nothing.
    bool maybePublished() const
    {
        return published.load(std::memory_order_relaxed) != seenPublished;
    }

    // Calling thread: records the designs of the groups that a setter call
    // re-designs, in the order of all setter calls.
    void publishDesigns(unsigned groups);

    // Any thread: the crossover design that new crossovers start with, and
    // in `stamp` the stamp of the record it came from (0 for the settings of
    // the moment, when no whole record is on offer).
    CrossoverDesign::Values crossoverForNew(std::uint32_t& stamp) const;

    // Audio thread (or processing off): the latest design of every group
    // that its filters do not carry; `crossoverStamp` is the stamp of the
    // crossovers' design. After new crossovers (`lookAgain`) every group is
    // looked at even when nothing was published since the last look.
    Taken take(bool lookAgain, std::uint32_t& crossoverStamp);

private:
    std::atomic<float>& value(Setting which) { return values[static_cast<int>(which)]; }
    const std::atomic<float>& value(Setting which) const { return values[static_cast<int>(which)]; }

    std::atomic<float> values[7] = {
        {1.3f}, {1.5f},    {380.0f}, {decodervalues::kDistanceOff}, {decodervalues::kDistanceOff},
        {1.0f}, {44100.0f}};
    // The designs on offer: stamps from `order`, one per setter call; and
    // `published`, counted up after each publication, which tells a block
    // with one plain read whether there is anything to look at.
    ShelfDesign shelfDesign;
    CrossoverDesign crossoverDesign;
    NearFieldDesign nearFieldDesign;
    std::atomic<std::uint32_t> order{0};
    std::atomic<std::uint32_t> published{0};
    // Counted up after every stored value; starts one ahead of the audio
    // thread's count, so that the first block reads the settings.
    std::atomic<std::uint32_t> changes{1};
    // The audio thread's own: the stamps of the designs its filters carry.
    std::uint32_t seenPublished = 0;
    std::uint32_t shelfStamp = 0, nearFieldStamp = 0;
    std::uint32_t heldChanges = 0;
    Settings held{};
};
