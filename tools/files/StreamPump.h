// Reading a FIFO, a pipe or a device that may make a reader wait for ever:
// a thread copies it into a pipe of our own, waiting in steps short enough
// to see a cancel request. Cancelled, or at the source's end, it closes
// the pipe, so that whoever reads the pipe sees its end and stops waiting.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kivrender {

class StreamPump {
public:
    // Takes `source` over. Nothing, with errno set, when no pipe can be made.
    static std::unique_ptr<StreamPump> start(int source, const std::atomic<bool>* cancel);
    ~StreamPump();  // stops the copy and closes every descriptor
    StreamPump(const StreamPump&) = delete;
    StreamPump& operator=(const StreamPump&) = delete;

    // The end to read the stream from; it stays the pump's.
    int readEnd() const { return readEnd_; }
    // errno of a failed read of the source, 0 when none failed.
    int sourceError() const { return sourceError_.load(); }

private:
    StreamPump(int source, int readEnd, int writeEnd, const std::atomic<bool>* cancel);
    void run();
    bool stopping() const;
    bool waitFor(int fd, short events);
    bool forward(const char* data, ssize_t size);

    int source_;
    int readEnd_;
    int writeEnd_;
    const std::atomic<bool>* cancel_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sourceError_{0};
    std::thread thread_;
};

}  // namespace kivrender
