// How the rig editor's meters move: per output the peak and the RMS level
// of what the audio thread last wrote, in dBFS. Both rise at once and fall
// at a fixed rate; the highest peak holds for a while before it falls too,
// and a peak at or over full scale (or not a number) lights the output's
// over mark for as long. Timed by the caller (the editor's idle timer), who
// says how long it is since the last reading.
#pragma once

#include <array>

#include "decode/RigMeters.h"

class RigMeterBallistics {
public:
    static constexpr int kOutputs = kivrig::RigMeters::kMaxOutputs;
    static constexpr float kFloorDb = -60.0f;         // the bottom of the scale: silence
    static constexpr float kTopDb = 6.0f;             // the top of the scale
    static constexpr float kFallDbPerSecond = 20.0f;  // peak, RMS and (after its hold) the hold
    static constexpr double kHoldSeconds = 2.0;

    struct Level {
        float peakDb = kFloorDb;
        float rmsDb = kFloorDb;
        float holdDb = kFloorDb;
        bool over = false;
    };

    // Takes every output's peak (leaving 0 for the audio thread to raise
    // again) and reads its mean square; seconds since the last reading.
    void read(kivrig::RigMeters& meters, double seconds);
    // The same from plain numbers, for one output.
    void update(int output, float peak, float meanSquare, double seconds);
    void reset();

    const Level& level(int output) const { return levels[static_cast<std::size_t>(output)]; }

private:
    struct Timers {
        double holdLeft = 0.0;
        double overLeft = 0.0;
    };
    std::array<Level, kOutputs> levels{};
    std::array<Timers, kOutputs> timers{};
};

// A level in dBFS from a factor of full scale, at least kFloorDb.
float rigMeterDb(float amplitude);
