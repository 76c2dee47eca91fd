// Files by descriptor, for any path the file system accepts: one longer
// than the kernel takes in a single call is opened folder by folder.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace kivrender {

// open(2) of `path`, or -1 with errno set.
int openPath(const std::string& path, int flags, mode_t mode = 0);

// stat(2) of `path` (following symbolic links); false with errno set.
bool statPath(const std::string& path, struct stat* st);

// The whole of a small file (a layout or a decoder, at most kMaxTextBytes),
// read by descriptor; false with "cannot read PATH: REASON" in *error.
constexpr std::size_t kMaxTextBytes = 16u << 20;
bool readText(const std::string& path, std::string* text, std::string* error);

// The folder that holds `path` ("." for a bare name) and the entry's name
// in it (empty when `path` ends in a slash).
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts splitPath(const std::string& path);

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace kivrender
