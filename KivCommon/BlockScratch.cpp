#include "BlockScratch.h"

#include <algorithm>
#include <cstddef>

BlockScratch::BlockScratch(int channels, int n) : frames(std::max(n, 1))
{
    channels = std::clamp(channels, 0, kMaxChannels);
    const auto length = static_cast<std::size_t>(frames);
    // Zero-filled, so that the zeros are zeros; the buffers are written
    // before they are read.
    memory = std::make_unique<float[]>(length * static_cast<std::size_t>(channels + 2));
    for (int i = 0; i < channels; ++i)
        channel[i] = memory.get() + static_cast<std::size_t>(i) * length;
    zeros = memory.get() + static_cast<std::size_t>(channels) * length;
    spare = zeros + length;
    for (int i = 0; i < channels; ++i)
        crossover[i] = std::make_unique<AllPass>(frames);
}

ScratchHandover::~ScratchHandover()
{
    delete inUse;
    delete offered.load(std::memory_order_acquire);
    delete retired.load(std::memory_order_acquire);
}

void ScratchHandover::collect()
{
    delete retired.exchange(nullptr, std::memory_order_acquire);
}

void ScratchHandover::offer(std::unique_ptr<BlockScratch> next)
{
    collect();
    // A set offered before and never taken was never the audio thread's.
    delete offered.exchange(next.release(), std::memory_order_acq_rel);
}

bool ScratchHandover::take()
{
    // Only this side fills the retired slot, so it stays empty between this
    // check and the store below.
    if (offered.load(std::memory_order_relaxed) == nullptr ||
        retired.load(std::memory_order_relaxed) != nullptr)
        return false;
    BlockScratch* next = offered.exchange(nullptr, std::memory_order_acquire);
    if (!next)
        return false;
    retired.store(inUse, std::memory_order_release);
    inUse = next;
    return true;
}
