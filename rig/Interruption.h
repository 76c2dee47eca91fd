// How a long step of the rig module learns that the user asked to stop: the
// program names the flag its signal handler sets, and readers, checks and
// designs look at it as they go, stopping with Interrupted within a small
// fraction of a second.
#pragma once

#include <atomic>

#include "RigError.h"

namespace kivrig {

// A RigError, so that every caller that reports a refusal reports this too.
class Interrupted : public RigError {
public:
    Interrupted() : RigError("interrupted") {}
};

// The flag to watch from now on (nullptr: none). Set once, at start-up.
void watchInterruption(const std::atomic<bool>* flag);

// Throws Interrupted once the watched flag is set.
void stopIfInterrupted();

}  // namespace kivrig
