#include "SettingsHandover.h"

#include <cmath>

using namespace decodervalues;

void SettingsHandover::set(Setting which, float physical, unsigned groups)
{
    value(which).store(physical, std::memory_order_relaxed);
    changes.fetch_add(1, std::memory_order_release);
    if (groups != 0)
        publishDesigns(groups);
}

namespace {

// v within lo..hi; a value that is not a number becomes nan.
float within(float v, float lo, float hi, float nan)
{
    if (std::isnan(v))
        return nan;
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

// Values outside their ranges: normalised values outside 0..1, rates below
// 4800 Hz or not finite.
SettingsHandover::Settings SettingsHandover::settings() const
{
    // A pattern that is not a number counts as an end: the shelves keep
    // their design, as they do for any pattern outside 0 < p < 2.
    return {within(get(Setting::lpGain), 0.0f, kPatternMax, 0.0f),
            within(get(Setting::hpGain), 0.0f, kPatternMax, 0.0f),
            within(get(Setting::fCut), hertzOf(0.0f), hertzOf(1.0f), 380.0f),
            within(get(Setting::distComp), metresOf(0.0f), kDistanceOff, kDistanceOff),
            within(get(Setting::nfcDist), metresOf(0.0f), kDistanceOff, kDistanceOff),
            get(Setting::seq),
            within(get(Setting::fs), 4800.0f, 1.0e6f, 44100.0f)};
}

// The stamp orders this call after every setter call whose stamp came
// before it (the exchange on `order` carries their stores here), so the
// settings read next hold all of those calls' values. A call that runs at the
// same moment on another thread may or may not be seen; either way the record
// is that of one order of the two calls, and the later stamp wins.
void SettingsHandover::publishDesigns(unsigned groups)
{
    std::uint32_t stamp = order.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (stamp == 0)  // 0 means "nothing published"
        stamp = order.fetch_add(1, std::memory_order_acq_rel) + 1;
    const Settings s = settings();
    // A pattern at either end of its range leaves the shelves as they were.
    if ((groups & kShelves) && s.lp > 0.0f && s.hp > 0.0f && s.lp < kPatternMax &&
        s.hp < kPatternMax)
        shelfDesign.publish(stamp, {s.fs, s.fCut, s.lp, s.hp});
    if (groups & kCrossovers)
        crossoverDesign.publish(stamp, {s.fCut, s.fs});
    if (groups & kNearField)
        nearFieldDesign.publish(stamp, {s.nfcDist, s.distComp, s.fs});
    published.fetch_add(1, std::memory_order_release);
}

// Should a setter be publishing a crossover design at this very moment, the
// audio thread designs the new crossovers again when it takes them.
SettingsHandover::CrossoverDesign::Values
SettingsHandover::crossoverForNew(std::uint32_t& stamp) const
{
    CrossoverDesign::Values d{};
    if (crossoverDesign.take(stamp, d) != DesignTaken::fresh) {
        const Settings s = settings();
        d = {s.fCut, s.fs};
        stamp = 0;
    }
    return d;
}

SettingsHandover::Taken SettingsHandover::take(bool lookAgain, std::uint32_t& crossoverStamp)
{
    Taken t;
    if (lookAgain)
        seenPublished = published.load(std::memory_order_relaxed) - 1;
    // Most blocks find nothing new: one plain read.
    const std::uint32_t now = published.load(std::memory_order_acquire);
    if (now == seenPublished)
        return t;
    const DesignTaken sh = shelfDesign.take(shelfStamp, t.shelf);
    const DesignTaken cr = crossoverDesign.take(crossoverStamp, t.crossover);
    const DesignTaken nf = nearFieldDesign.take(nearFieldStamp, t.near);
    t.shelves = sh == DesignTaken::fresh;
    t.crossovers = cr == DesignTaken::fresh;
    t.nearField = nf == DesignTaken::fresh;
    // A record being published now is looked at again at the next block.
    if (sh != DesignTaken::torn && cr != DesignTaken::torn && nf != DesignTaken::torn)
        seenPublished = now;
    return t;
}
