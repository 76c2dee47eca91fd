// Output levels of the rig edition, written by the audio thread once per block and read by the
// editor on its own thread: plain relaxed atomics, no locks.
#pragma once

#include <array>
#include <atomic>

namespace kivrig {

struct RigMeters {
    static constexpr int kMaxOutputs = 64;
    // Largest |sample| since the reader last took it: the audio thread raises it, the reader
    // takes it with exchange(0.0f).
    std::array<std::atomic<float>, kMaxOutputs> peak{};
    // Mean of the squared samples of the latest block.
    std::array<std::atomic<float>, kMaxOutputs> meanSquare{};
    // Outputs the loaded decoder uses (the rest stay silent).
    std::atomic<int> outputsInUse{0};
    // Whether anyone reads the levels: a shell with no reader of them (no
    // editor) turns it off, and the audio thread leaves them as they are.
    std::atomic<bool> wanted{true};
};

}  // namespace kivrig
