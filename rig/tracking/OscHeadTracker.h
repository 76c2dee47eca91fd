// Head tracking over OSC: a receiver on a thread of its own that listens on
// a UDP port and sets a scene rotation's controls from each pose a tracker
// sends (the forms OscMessages.h lists). Off until start(); it listens on
// the loopback address unless told another, so nothing from the network
// reaches it by default. Packets that are not OSC, too big, or known
// addresses with the wrong arguments are ignored and counted, as are
// messages to other addresses; the audio thread only reads the controls'
// atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "decode/RotationControls.h"

namespace kivrig {

struct TrackingSetup {
    int port = 0;  // the UDP port, 1 to 65535; 0: one the system picks
    std::string address =
        "127.0.0.1";  // a numeric IPv4 or IPv6 address; "0.0.0.0": every interface
};

struct TrackingCounts {
    std::uint64_t poses = 0;      // messages that set the rotation
    std::uint64_t malformed = 0;  // ignored: not OSC, too big, wrong arguments or values
    std::uint64_t unknown = 0;    // ignored: well-formed, to an address not listed
};

class OscHeadTracker {
public:
    // The largest packet read; bigger ones are counted as malformed.
    static constexpr std::size_t kMaxPacket = 8192;

    explicit OscHeadTracker(RotationControls& target) : controls(target) {}
    ~OscHeadTracker() { stop(); }
    OscHeadTracker(const OscHeadTracker&) = delete;
    OscHeadTracker& operator=(const OscHeadTracker&) = delete;

    // Starts listening (stopping first if running). RigError naming the
    // address, the port and the reason when it cannot: the port in use, an
    // address that is not numeric or not this machine's, a port out of range.
    void start(const TrackingSetup& setup);
    void stop();
    bool running() const { return socket >= 0; }
    int port() const { return boundPort; }  // the port listened on; 0 when stopped
    TrackingCounts counts() const;

private:
    void listen();
    void packet(unsigned char* data, std::size_t size);

    RotationControls& controls;
    int socket = -1, wake = -1, boundPort = 0;
    std::thread thread;
    std::atomic<std::uint64_t> poses{0}, malformed{0}, unknown{0};
};

}  // namespace kivrig
