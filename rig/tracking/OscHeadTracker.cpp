/*
 * Receives head poses as OSC packets over UDP on a thread of its own and passes the angles to
 * controls. start binds the socket, creates an eventfd and launches listen, which sleeps in poll
 * on both; stop signals the eventfd, joins the thread and only then closes the two. A socket of -1
 * means not running. start and stop take no lock, so calls to them must not overlap, while the
 * counters are atomics that can be read as the thread runs.
 */
#include "OscHeadTracker.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "OscMessages.h"
#include "RigError.h"

namespace kivrig {

namespace {

std::string where(const TrackingSetup& s) { return s.address + " port " + std::to_string(s.port); }

// Returns a bound socket that the caller must close; on failure nothing stays open.
int bind(const TrackingSetup& s)
{
    // Port 0 passes as well: the system then picks a free port, which portOf finds out.
    if (s.port < 0 || s.port > 65535)
        throw RigError("OSC head tracking: port " + std::to_string(s.port) +
                       " is not a UDP port (1 to 65535)");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric addresses only, so no name lookup can hold up the caller.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(s.address.c_str(), std::to_string(s.port).c_str(), &hints, &found);
    if (gai != 0)
        throw RigError("OSC head tracking: cannot listen on " + where(s) + ": " +
                       gai_strerror(gai) + " (give a numeric address such as 127.0.0.1)");
    const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // errno is saved at once, since freeaddrinfo and close may overwrite it.
    const int err = fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 ? errno : 0;
    freeaddrinfo(found);
    if (err != 0) {
        if (fd >= 0)
            ::close(fd);
        throw RigError(
            "OSC head tracking: cannot listen on " + where(s) + ": " + std::strerror(err) +
            (err == EADDRINUSE ? " (another program has the port; choose another)" : ""));
    }
    return fd;
}

// Asks the socket itself for its port; gives 0 when that fails, as serv then stays empty.
int portOf(int fd)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    char serv[16] = {};
    getnameinfo(reinterpret_cast<sockaddr*>(&a), len, nullptr, 0, serv, sizeof serv,
                NI_NUMERICSERV);
    return std::atoi(serv);
}

}  // namespace

void OscHeadTracker::start(const TrackingSetup& setup)
{
    // A running receiver goes first, which also frees its port for the new bind.
    stop();
    const int fd = bind(setup);
    const int ev = eventfd(0, EFD_CLOEXEC);
    if (ev < 0) {
        ::close(fd);
        throw RigError(std::string("OSC head tracking: ") + std::strerror(errno));
    }
    // Both are set before the thread exists, because listen reads them as it starts.
    socket = fd;
    wake = ev;
    try {
        thread = std::thread([this] { listen(); });
    } catch (const std::system_error& e) {
        ::close(fd);
        ::close(ev);
        // Back to -1, or a later stop would join a thread that never started.
        socket = wake = -1;
        throw RigError(std::string("OSC head tracking: no thread to listen on: ") + e.what());
    }
    boundPort = portOf(fd);
}

void OscHeadTracker::stop()
{
    // Makes a second stop, or one without a start, do nothing.
    if (socket < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(wake, &one, sizeof one);
    // Joined before the closes: otherwise the thread could poll descriptors already closed, or
    // reused for something else.
    thread.join();
    ::close(socket);
    ::close(wake);
    socket = wake = -1;
    boundPort = 0;
}

// Three separate loads: a packet arriving in between may show in one count and not in another.
TrackingCounts OscHeadTracker::counts() const
{
    return {poses.load(std::memory_order_relaxed), malformed.load(std::memory_order_relaxed),
            unknown.load(std::memory_order_relaxed)};
}

void OscHeadTracker::listen()
{
    alignas(8) unsigned char buffer[kMaxPacket];
    pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so a steady stream of packets cannot put off a stop.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        // MSG_TRUNC returns the datagram's full length even when it was cut, which is how an
        // oversized one shows below. MSG_DONTWAIT keeps recv from blocking, deaf to wake, if the
        // datagram poll announced is gone.
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        if (got < 0)
            continue;
        if (static_cast<std::size_t>(got) > sizeof buffer)
            malformed.fetch_add(1, std::memory_order_relaxed);
        else
            packet(buffer, static_cast<std::size_t>(got));
    }
}

// Runs on the listening thread. Angles that setAngles refuses count as malformed, so poses holds
// only those accepted.
void OscHeadTracker::packet(unsigned char* data, std::size_t size)
{
    readOscPacket(
        data, size,
        [this](const RotationAngles& a) {
            if (controls.setAngles(a.yaw, a.pitch, a.roll))
                poses.fetch_add(1, std::memory_order_relaxed);
            else
                malformed.fetch_add(1, std::memory_order_relaxed);
        },
        [this](OscVerdict v) {
            (v == OscVerdict::Unknown ? unknown : malformed)
                .fetch_add(1, std::memory_order_relaxed);
        });
}

}  // namespace kivrig
