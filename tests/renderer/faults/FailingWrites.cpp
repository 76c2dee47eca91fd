// Preloaded into the renderer by a test: the Nth hidden output file the
// program creates (the temporary files it writes beside their targets) runs
// out of disk after a given number of bytes, as a disk that fills up mid-
// render does. KIV_FAIL_OUTPUT=N, KIV_FAIL_AFTER_BYTES=B.
// KIV_STOP_AT_OUTPUT=N instead stops the process (SIGSTOP) once it has made
// its Nth hidden file, so a test can signal it at that point of its work
// and continue it, with no race against how fast the work goes.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);
using Write = ssize_t (*)(int, const void*, size_t);
using Close = int (*)(int);

std::atomic<int> created{0};
std::atomic<int> failingFd{-1};
std::atomic<long long> written{0};

long long setting(const char* name, long long otherwise)
{
    const char* v = std::getenv(name);
    return v ? std::atoll(v) : otherwise;
}

bool hidden(const char* path)
{
    const char* base = std::strrchr(path, '/');
    return std::strncmp(base ? base + 1 : path, ".bformat-decode-", 16) == 0;
}

void track(int fd, const char* path, int flags)
{
    if (fd < 0 || !(flags & O_CREAT) || !hidden(path))
        return;
    const int made = created.fetch_add(1) + 1;
    if (made == setting("KIV_FAIL_OUTPUT", 0)) {
        written = 0;
        failingFd = fd;
    }
    if (made == setting("KIV_STOP_AT_OUTPUT", 0))
        raise(SIGSTOP);
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

namespace {

int openTracked(const char* symbol, int dir, const char* path, int flags, va_list args)
{
    const auto next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol));
    const int fd = next(dir, path, flags, modeOf(flags, args));
    track(fd, path, flags);
    return fd;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openTracked("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" __attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openTracked("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (fd >= 0 && fd == failingFd.load() &&
        written.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size) >
            setting("KIV_FAIL_AFTER_BYTES", 0)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

extern "C" __attribute__((visibility("default"))) int close(int fd)
{
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    int expected = fd;
    failingFd.compare_exchange_strong(expected, -1);
    return next(fd);
}
