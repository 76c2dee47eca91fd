/*
 * Turns amplitudes into levels limited to the scale and moves each output's stored level towards
 * them. read() empties the shared peaks into update(), whose levels and timers carry over between
 * calls, so each call needs the time since the one before.
 */
#include "RigMeterBallistics.h"

#include <algorithm>
#include <cmath>

float rigMeterDb(float amplitude)
{
    // Written as a negation so that NaN lands here too.
    if (!(amplitude > 0.0f))
        return RigMeterBallistics::kFloorDb;
    return std::max(20.0f * std::log10(amplitude), RigMeterBallistics::kFloorDb);
}

void RigMeterBallistics::read(kivrig::RigMeters& meters, double seconds)
{
    for (int i = 0; i < kOutputs; ++i) {
        const auto o = static_cast<std::size_t>(i);
        // Taking and clearing in one step loses no peak written in between.
        const float peak = meters.peak[o].exchange(0.0f, std::memory_order_relaxed);
        const float meanSquare = meters.meanSquare[o].load(std::memory_order_relaxed);
        update(i, peak, meanSquare, seconds);
    }
}

void RigMeterBallistics::update(int output, float peak, float meanSquare, double seconds)
{
    if (output < 0 || output >= kOutputs)
        return;
    Level& l = levels[static_cast<std::size_t>(output)];
    Timers& t = timers[static_cast<std::size_t>(output)];
    const float fall = kFallDbPerSecond * static_cast<float>(std::max(seconds, 0.0));
    const bool broken = !std::isfinite(peak) || !std::isfinite(meanSquare);
    const float peakDb = broken ? kTopDb : std::min(rigMeterDb(std::fabs(peak)), kTopDb);
    const float rmsDb =
        broken ? kTopDb : std::min(rigMeterDb(std::sqrt(std::max(meanSquare, 0.0f))), kTopDb);

    // After 0.05 s a level may fall by 1 dB at most.
    l.peakDb = std::max(peakDb, l.peakDb - fall);
    l.rmsDb = std::max(rmsDb, l.rmsDb - fall);
    if (peakDb >= l.holdDb) {
        l.holdDb = peakDb;
        t.holdLeft = kHoldSeconds;
    } else if ((t.holdLeft -= seconds) < 0.0) {
        // The held mark never sinks below the falling peak bar.
        l.holdDb = std::max({l.holdDb - fall, l.peakDb, kFloorDb});
    }
    if (broken || std::fabs(peak) >= 1.0f)
        t.overLeft = kHoldSeconds;
    else
        t.overLeft -= seconds;
    l.over = t.overLeft > 0.0;
}

void RigMeterBallistics::reset()
{
    levels = {};
    timers = {};
}
