// UDP from a test's side: the ports this process has UDP sockets bound on
// (from /proc, so a plug-in's own sockets show), a free port on the
// loopback address, and OSC messages of float arguments sent to a port as
// a head tracker sends them, once or from a thread of their own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace udpprobe {

// The local ports of this process's UDP sockets, IPv4 and IPv6.
inline std::multiset<int> boundPorts()
{
    std::set<std::string> inodes;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code e;
        const std::string target = std::filesystem::read_symlink(fd.path(), e).string();
        if (!e && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::multiset<int> ports;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retries, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retries >> uid >>
                timeout >> inode;
            if (inodes.count(inode) != 0)
                ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

// Whether every datagram queued for a socket of this machine on the port
// has been read (none queued, or no such socket).
inline bool queueEmpty(int port)
{
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port &&
                std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) != 0)
                return false;
        }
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

// A port no socket holds on 127.0.0.1 just now (bound, read and let go).
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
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
