// Head tracking of a rig player switched on and off from a control thread
// (a host's worker or main thread, never its audio thread): on, an OSC
// receiver listens on the port given, on the loopback address, and its
// poses turn the player's input; off, no socket is open and the rotation
// parameters turn it. One per plug-in instance.
#pragma once

#include <string>

#include "OscHeadTracker.h"
#include "decode/InputRotation.h"

namespace kivrig {

class HeadTrackingSwitch {
public:
    explicit HeadTrackingSwitch(InputRotation& rotation);
    ~HeadTrackingSwitch();
    HeadTrackingSwitch(const HeadTrackingSwitch&) = delete;
    HeadTrackingSwitch& operator=(const HeadTrackingSwitch&) = delete;

    // Listening on port, or not at all: "" when done (or already so), else
    // the reason it cannot listen (the port in use, say), and tracking is
    // then off.
    std::string set(bool on, int port);
    bool listening() const { return tracker.running(); }
    int port() const { return tracker.port(); }
    TrackingCounts counts() const { return tracker.counts(); }

private:
    InputRotation& rotation;
    OscHeadTracker tracker;
};

}  // namespace kivrig
