// UDP from a test's side: the UDP sockets this process has bound (a
// plug-in's own sockets too) and their ports, a free port on the loopback
// address, and OSC messages of float arguments sent to a port as a head
// tracker sends them, once or from a thread of their own.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace udpprobe {

// This process's UDP sockets (IPv4 and IPv6), each once however many
// descriptors it has, with the descriptor that reaches it. Asked of each
// socket itself: the system's table of sockets (/proc/net/udp) is read in
// pages, and where other programs open and close sockets meanwhile it
// shows one socket twice or not at all.
struct BoundSocket {
    int fd;
    std::string address;  // numeric, as the socket was bound
    int port;
};

inline std::vector<BoundSocket> boundSockets()
{
    std::vector<BoundSocket> found;
    std::set<ino_t> seen;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat st {};
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
            type != SOCK_DGRAM ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
            (a.ss_family != AF_INET && a.ss_family != AF_INET6) || !seen.insert(st.st_ino).second)
            continue;
        char host[INET6_ADDRSTRLEN] = {}, serv[16] = {};
        ::getnameinfo(reinterpret_cast<sockaddr*>(&a), length, host, sizeof host, serv,
                      sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
        const int port = std::atoi(serv);
        if (port != 0)  // an unbound socket has no port yet
            found.push_back({fd, host, port});
    }
    return found;
}

// The local ports of this process's UDP sockets.
inline std::multiset<int> boundPorts()
{
    std::multiset<int> ports;
    for (const BoundSocket& s : boundSockets())
        ports.insert(s.port);
    return ports;
}

// Whether every datagram queued for a socket of this process on the port
// has been read (none queued, or no such socket).
inline bool queueEmpty(int port)
{
    for (const BoundSocket& s : boundSockets()) {
        int next = 0;  // the size of the next datagram waiting; 0: none
        if (s.port == port && ::ioctl(s.fd, FIONREAD, &next) == 0 && next != 0)
            return false;
    }
    return true;
}

// Waits (up to two seconds) until the receiver on the port has read what
// was sent to it, then a moment for it to act on it.
inline bool awaitRead(int port)
{
    for (int ms = 0; ms < 2000; ++ms) {
        if (queueEmpty(port)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The port a UDP socket just bound on 127.0.0.1 at port (0: one the system
// picks) got, then let go; 0 where it could not bind.
inline int bindAndRelease(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof a;
    int got = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        got = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return got;
}

// A port no socket holds on 127.0.0.1 just now, at random below the range
// the system hands out to sockets that name none: a sender elsewhere on the
// machine, bound on the fly, cannot take it before the receiver asked for
// does (a port of that range may go to one between the two).
inline int freePort()
{
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::mt19937 pick(std::random_device{}());
    for (int tries = 0; low > 11024 && tries < 100; ++tries)
        if (const int port = bindAndRelease(std::uniform_int_distribution(10000, low - 1)(pick)))
            return port;
    return bindAndRelease(0);
}

// An OSC message of float arguments, as the wire carries it.
inline std::vector<unsigned char> oscFloats(const std::string& address, const std::vector<float>& v)
{
    std::vector<unsigned char> bytes;
    auto padded = [&bytes](const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        do
            bytes.push_back(0);
        while (bytes.size() % 4 != 0);
    };
    padded(address);
    padded("," + std::string(v.size(), 'f'));
    for (float f : v) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        u = htonl(u);
        const auto* b = reinterpret_cast<const unsigned char*>(&u);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// The bytes sent to 127.0.0.1 port in one datagram; false where they were not.
inline bool sendTo(int port, const std::vector<unsigned char>& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                               sizeof to) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

// A tracker turning the head: a /ypr pose to port every 300 µs, the yaw
// stepping a degree each time, until stop().
class PoseSender {
public:
    explicit PoseSender(int port)
        : thread([this, port] {
              for (int i = 0; !done.load(); ++i) {
                  const float yaw = static_cast<float>(i % 360 - 180);
                  sent += sendTo(port, oscFloats("/ypr", {yaw, 10.0f, -5.0f}));
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          })
    {
    }
    ~PoseSender() { stop(); }
    // The poses sent.
    int stop()
    {
        done.store(true);
        if (thread.joinable())
            thread.join();
        return sent.load();
    }

private:
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread thread;
};

}  // namespace udpprobe
