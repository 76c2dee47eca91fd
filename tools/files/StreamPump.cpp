#include "StreamPump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace kivrender {

namespace {

// How often a wait looks at the cancel request when no signal ends it first.
constexpr int kStepMilliseconds = 50;

}  // namespace

std::unique_ptr<StreamPump> StreamPump::start(int source, const std::atomic<bool>* cancel)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int saved = errno;
        ::close(source);
        errno = saved;
        return nullptr;
    }
    // Only the pump waits: on the source and on room in the pipe.
    ::fcntl(source, F_SETFL, ::fcntl(source, F_GETFL) | O_NONBLOCK);
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<StreamPump>(new StreamPump(source, ends[0], ends[1], cancel));
}

StreamPump::StreamPump(int source, int readEnd, int writeEnd, const std::atomic<bool>* cancel)
    : source_(source), readEnd_(readEnd), writeEnd_(writeEnd), cancel_(cancel)
{
    thread_ = std::thread([this] { run(); });
}

StreamPump::~StreamPump()
{
    stop_ = true;
    ::close(readEnd_);  // a copy waiting for room in the pipe ends at once
    thread_.join();
    ::close(source_);
}

bool StreamPump::stopping() const { return stop_.load() || (cancel_ && cancel_->load()); }

// Until `fd` is ready for `events` (or reports an error or its end), or the
// pump is to stop.
bool StreamPump::waitFor(int fd, short events)
{
    while (!stopping()) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, kStepMilliseconds);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR) {
            sourceError_ = errno;
            return false;
        }
    }
    return false;
}

void StreamPump::run()
{
    // The reader may close its end first; a write then fails rather than
    // ending the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<char> buffer(65536);
    while (waitFor(source_, POLLIN)) {
        const ssize_t got = ::read(source_, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            sourceError_ = errno;
            break;
        }
        if (!forward(buffer.data(), got))
            break;
    }
    ::close(writeEnd_);
}

// Into the pipe, as room appears; false when the reader has gone or the
// pump is to stop.
bool StreamPump::forward(const char* data, ssize_t size)
{
    for (ssize_t sent = 0; sent < size;) {
        if (!waitFor(writeEnd_, POLLOUT))
            return false;
        const ssize_t n = ::write(writeEnd_, data + sent, static_cast<std::size_t>(size - sent));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += n;
    }
    return true;
}

}  // namespace kivrender
