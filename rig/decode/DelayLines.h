// The speakers' delays of a rig decoder: one ring buffer per delayed speaker,
// all of one length and one write position, that the matrix writes each block
// into and the delayed feeds are read from in place: whole samples by one
// copy into the output, a fraction through the interpolation kernel reading
// the ring directly. Ahead of each ring sit copies of its last kTaps - 1
// samples, so that the kernel reads back across the wrap without a break;
// after it copies of its first maxBlock - 1, so that a block's delayed
// frames are read in one run wherever the wrap falls among them (a run cut
// in two leaves ends outside whole vectors, done frame by frame). Only
// those are copied, and only when a block wrote them.
#pragma once

#include <limits>
#include <vector>

#include "FractionalDelay.h"

namespace kivrig {

class DelayLines {
public:
    // delays: per speaker; blocks of at most maxBlock frames.
    void prepare(const std::vector<DelaySplit>& delays, int maxBlock);
    void reset();

    // Whether speaker s has a delay (else its feed goes straight out).
    bool delayed(int s) const { return !rings[static_cast<std::size_t>(s)].empty(); }
    // Frames that can be written from the write position before the wrap
    // (no limit without a delayed speaker).
    int room() const { return any ? capacity - position : std::numeric_limits<int>::max(); }
    // Where speaker s's next frames go: the write position plus `offset`
    // (below room() for one contiguous piece; at the wrap, from 0).
    float* writeAt(int s, int offset);
    // n frames were written from the write position (wrapping at the end).
    void advance(int n);
    // The n frames written last, delayed, into out.
    void read(int s, float* out, int n) const;

private:
    static constexpr int kGuard = FractionalDelay::kTaps - 1;
    // The ring's samples from `from` to `to` (below `mirrored`) copied
    // after its end.
    void mirror(int from, int to);
    std::vector<std::vector<float>> rings;  // per speaker: kGuard copies, then the ring
    std::vector<float*> starts;             // per speaker: its ring's first sample (64-byte aligned), or null
    std::vector<DelaySplit> split;
    int capacity = 0, position = 0;
    int mirrored = 0;  // the ring's first samples copied after its end
    bool any = false;
};

}  // namespace kivrig
