/*
 * Holds one process-wide pointer to a flag that the caller owns and must keep alive while it is
 * watched.
 */
#include "Interruption.h"

namespace kivrig {

namespace {
std::atomic<const std::atomic<bool>*> gWatched{nullptr};
}

void watchInterruption(const std::atomic<bool>* flag) { gWatched.store(flag); }

void stopIfInterrupted()
{
    const std::atomic<bool>* flag = gWatched.load(std::memory_order_relaxed);
    if (flag && flag->load(std::memory_order_relaxed))
        throw Interrupted();
}

}  // namespace kivrig
