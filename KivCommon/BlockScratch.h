// The working memory of one block size, and its hand-over to the audio thread.
//
// A block works through one scratch buffer per input channel, a stretch of
// zeros and a spare destination for the filters' padding lanes, and the
// crossovers, whose own scratch has the same length. A new block size brings
// a new set of all of these; the set in use is the audio thread's alone. The
// thread that sizes the scratch offers a new set, the audio thread takes it
// at the start of its next block and lets go of the old one, and the next
// call on the sizing side frees that. So no buffer is ever freed or resized
// under a running block, and the audio thread never allocates or frees.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ALLPASS.h"

struct BlockScratch {
    static constexpr int kMaxChannels = 9;

    // channels buffers of frames floats (contents undefined), the zeros and
    // the spare, and channels crossovers with frames of scratch each.
    BlockScratch(int channels, int frames);

    int frames;
    float* channel[kMaxChannels] = {};
    float* zeros = nullptr;
    float* spare = nullptr;
    std::unique_ptr<AllPass> crossover[kMaxChannels];
    // The stamp of the crossover design that the crossovers carry.
    std::uint32_t crossoverDesign = 0;

private:
    std::unique_ptr<float[]> memory;
};

class ScratchHandover {
public:
    ScratchHandover() = default;
    ~ScratchHandover();
    ScratchHandover(const ScratchHandover&) = delete;
    ScratchHandover& operator=(const ScratchHandover&) = delete;

    // Sizing side (any thread but the audio thread): frees the set the audio
    // thread has let go of, then offers next in place of any set offered
    // before and not taken.
    void offer(std::unique_ptr<BlockScratch> next);
    // Sizing side: frees the set the audio thread has let go of.
    void collect();

    // Audio side: takes the set on offer, unless the one let go of before
    // has not been freed yet (then it keeps the current set a block longer).
    // True when the set changed.
    bool take();
    // Audio side: whether a set is on offer (take() may change the set).
    bool anyOffered() const { return offered.load(std::memory_order_relaxed) != nullptr; }
    BlockScratch* current() const { return inUse; }

private:
    BlockScratch* inUse = nullptr;
    std::atomic<BlockScratch*> offered{nullptr};
    std::atomic<BlockScratch*> retired{nullptr};
};
