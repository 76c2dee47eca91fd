#include "HeadTrackingSwitch.h"

#include "RigError.h"

namespace kivrig {

HeadTrackingSwitch::HeadTrackingSwitch(InputRotation& r) : rotation(r), tracker(r.trackerTarget())
{
}

HeadTrackingSwitch::~HeadTrackingSwitch() { set(false, 0); }

std::string HeadTrackingSwitch::set(bool on, int port)
{
    if (on && tracker.running() && tracker.port() == port)
        return "";
    // The receiver stops before the parameters take the angles back, and the
    // rotation is the tracker's before it starts: one writer at a time.
    tracker.stop();
    if (!on) {
        rotation.setTracking(false);
        return "";
    }
    rotation.setTracking(true);
    try {
        tracker.start({port, "127.0.0.1"});
    } catch (const std::exception& e) {
        rotation.setTracking(false);
        return e.what();
    }
    return "";
}

}  // namespace kivrig
