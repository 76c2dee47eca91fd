/*
 * Opens, examines and splits paths and reads small text files whole. openPath tries a plain open
 * and turns to walk() only when the system finds the path too long; statPath and readText both go
 * through it. Descriptors are closed by way of quietClose, so the errno of a failure is still
 * there when the caller words its message.
 */
#include "PathAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Wording.h"

namespace kivrender {

namespace {

// Well below PATH_MAX: the walk opens at most this much of the path at once.
constexpr std::size_t kStep = 2048;

// Closes fd without disturbing errno.
void quietClose(int fd)
{
    if (fd < 0 || fd == AT_FDCWD)
        return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// The walk: the path's folders a few at a time, each relative to the last.
int walk(const std::string& path, int flags, mode_t mode)
{
    // A relative path starts from the working directory, which AT_FDCWD stands for and which
    // quietClose leaves alone.
    int dir = AT_FDCWD;
    std::size_t at = 0;
    if (!path.empty() && path[0] == '/') {
        dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return -1;
        at = path.find_first_not_of('/');
        // A path of slashes alone leaves an empty rest, which is opened as "." relative to the
        // root.
        if (at == std::string::npos)
            at = path.size();
    }
    for (;;) {
        const std::string rest = path.substr(at);
        if (rest.size() <= kStep) {
            const int fd = ::openat(dir, rest.empty() ? "." : rest.c_str(), flags, mode);
            quietClose(dir);
            return fd;
        }
        // The cut falls on the last slash within kStep. In a relative path of 3000 characters with
        // that slash at 2040, the first 2040 are opened as a folder and the remaining 959 are
        // opened with the caller's flags.
        const std::size_t cut = rest.rfind('/', kStep);
        if (cut == std::string::npos || cut == 0) {  // one name longer than any file system takes
            quietClose(dir);
            errno = ENAMETOOLONG;
            return -1;
        }
        // O_PATH needs no read permission on the folder, just as an ordinary path lookup does not.
        const int next = ::openat(dir, rest.substr(0, cut).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        quietClose(dir);
        if (next < 0)
            return -1;
        dir = next;
        at += cut + 1;
        // Doubled slashes are skipped: a rest beginning with "/" would be absolute, and openat
        // would ignore `dir`.
        while (at < path.size() && path[at] == '/')
            ++at;
    }
}

}  // namespace

int openPath(const std::string& path, int flags, mode_t mode)
{
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    return walk(path, flags, mode);
}

bool statPath(const std::string& path, struct stat* st)
{
    // With O_PATH the file is not opened for reading, so an unreadable file can be examined and a
    // FIFO does not wait.
    FileDescriptor fd(openPath(path, O_PATH | O_CLOEXEC));
    return fd && ::fstat(fd.get(), st) == 0;
}

bool readText(const std::string& path, std::string* text, std::string* error)
{
    // Opened without waiting (a FIFO would wait for a writer) and read only
    // where it is a plain file.
    FileDescriptor fd(openPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return fail(error, "cannot read ", path, ": ", systemReason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(error, "cannot read ", path, ": ", systemReason(errno));
    if (!S_ISREG(st.st_mode))
        return fail(error, "cannot read ", path, ": ",
                    S_ISDIR(st.st_mode)    ? "a folder"
                    : S_ISFIFO(st.st_mode) ? "a FIFO (named pipe)"
                                           : "a device or socket",
                    ", not a file; a layout or decoder file must be a plain file");
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    // Cleared only once the file is accepted; after a later failure *text holds the part read so
    // far.
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            return fail(error, "cannot read ", path, ": ", systemReason(errno));
        if (n == 0)
            return true;
        // Tested before appending, so *text never exceeds the limit; a file of exactly
        // kMaxTextBytes still passes.
        if (text->size() + static_cast<std::size_t>(n) > kMaxTextBytes)
            return fail(error, "cannot read ", path, ": larger than ", std::to_string(kMaxTextBytes >> 20),
                        " MiB, which no layout or decoder file is");
        text->append(buffer, static_cast<std::size_t>(n));
    }
}

// "a/b.wav" gives "a" and "b.wav", "b.wav" gives "." and "b.wav", and "/b.wav" gives "/" and
// "b.wav". A closing slash leaves the name empty.
PathParts splitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

FileDescriptor::~FileDescriptor() { quietClose(fd_); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test, moving an object onto itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        quietClose(fd_);
        fd_ = other.release();
    }
    return *this;
}

}  // namespace kivrender
