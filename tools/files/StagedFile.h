// A file written under a short hidden name in its target's folder and
// renamed onto the target only when complete: an interrupted or failed job
// leaves neither a partial target nor the temporary file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "PathAccess.h"

namespace kivrender {

class StagedFile {
public:
    // Nothing, with the reason in *error, when the target is a directory or
    // no file can be created in its folder.
    static std::unique_ptr<StagedFile> create(const std::string& target, std::string* error);
    ~StagedFile();  // removes the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int fd() const { return file_.get(); }
    const std::string& target() const { return target_; }
    // The temporary file's path, for writers that take a path.
    std::string tempPath() const;

    // All `size` bytes at the file's end, or false with the reason in *error.
    bool writeAll(const void* data, std::size_t size, std::string* error);

    // Flushes the file to the disk, closes it and renames it onto the target.
    bool commit(std::string* error);
    // Removes the committed target again, when a later file of the same job failed.
    void withdraw();

    // "cannot write TARGET: REASON" for errno `errnum`; false.
    bool failed(int errnum, std::string* error) const;

private:
    StagedFile(FileDescriptor folder, FileDescriptor file, PathParts parts, std::string temp,
               std::string target);
    FileDescriptor folder_;
    FileDescriptor file_;
    PathParts parts_;
    std::string temp_;  // name in the folder
    std::string target_;
    bool committed_ = false;
};

}  // namespace kivrender
