/*
 * Writes a file under a temporary name and puts it in place with a rename. create opens the
 * target's folder and a new file in it, writeAll or an outside writer fills that file, and commit
 * flushes, closes and renames it; an object destroyed before commit succeeds deletes the temporary
 * file. Creation, rename and removal go through the held folder descriptor, so they stay in one
 * folder even if its path changes meanwhile.
 */
#include "StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "Wording.h"

namespace kivrender {

namespace {

// A short name, whatever the target's length: the target's own name may
// already be as long as the file system allows.
std::string temporaryName()
{
    static std::mt19937 random{std::random_device{}()};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".bformat-decode-";
    for (int i = 0; i < 8; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

}  // namespace

StagedFile::StagedFile(FileDescriptor folder, FileDescriptor file, PathParts parts, std::string temp,
                       std::string target)
    : folder_(std::move(folder)), file_(std::move(file)), parts_(std::move(parts)),
      temp_(std::move(temp)), target_(std::move(target))
{
}

StagedFile::~StagedFile()
{
    // Closed before the unlink; folder_ is still open here, because members are destroyed after
    // this body.
    file_ = FileDescriptor();
    if (!committed_)
        ::unlinkat(folder_.get(), temp_.c_str(), 0);
}

std::unique_ptr<StagedFile> StagedFile::create(const std::string& target, std::string* error)
{
    PathParts parts = splitPath(target);
    FileDescriptor folder(openPath(parts.folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        if (error)
            *error = "cannot create a temporary file in " + parts.folder + " for " + target + ": " +
                     (errno == ENOENT ? "no such directory" : systemReason(errno));
        return nullptr;
    }
    struct stat st{};
    // An empty name comes from a trailing slash. Flag 0 makes fstatat follow links, so a link to a
    // directory is refused too.
    if (parts.name.empty() || parts.name == "." || parts.name == ".." ||
        (::fstatat(folder.get(), parts.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))) {
        if (error)
            *error = "cannot write " + target + ": it is a directory";
        return nullptr;
    }
    if (parts.name.size() > 255) {  // NAME_MAX of every file system this runs on
        if (error)
            *error = "cannot write " + target + ": " + systemReason(ENAMETOOLONG);
        return nullptr;
    }
    // Only a name already taken (EEXIST, from O_EXCL) leads to another try; any other errno ends
    // the loop and is reported below.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporaryName();
        FileDescriptor file(::openat(folder.get(), temp.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file)
            return std::unique_ptr<StagedFile>(new StagedFile(
                std::move(folder), std::move(file), std::move(parts), std::move(temp), target));
        if (errno != EEXIST)
            break;
    }
    if (error)
        *error = "cannot create a temporary file in " + parts.folder + " for " + target + ": " +
                 systemReason(errno);
    return nullptr;
}

std::string StagedFile::tempPath() const
{
    return parts_.folder == "/" ? "/" + temp_ : parts_.folder + "/" + temp_;
}

bool StagedFile::failed(int errnum, std::string* error) const
{
    if (error)
        *error = "cannot write " + target_ + ": " + systemReason(errnum);
    return false;
}

bool StagedFile::writeAll(const void* data, std::size_t size, std::string* error)
{
    // write may take fewer bytes than asked: if 60 of 100 went out, the next call sends 40 from
    // offset 60.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(file_.get(), static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno != EINTR)
            return failed(errno, error);
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return true;
}

bool StagedFile::commit(std::string* error)
{
    if (committed_)
        return true;
    // A file system may report a failed write only now (a network disk full).
    if (::fdatasync(file_.get()) != 0 && errno != EINVAL && errno != EROFS)
        return failed(errno, error);
    // release comes first so that the destructor cannot close the same number again, when it may
    // belong to another file. Linux frees the descriptor even on EINTR, so close is not repeated.
    if (::close(file_.release()) != 0 && errno != EINTR)
        return failed(errno, error);
    // Both names are in one folder, so the rename replaces an existing target in one step.
    // committed_ is set only afterwards: on failure the destructor still removes the temporary
    // file.
    if (::renameat(folder_.get(), temp_.c_str(), folder_.get(), parts_.name.c_str()) != 0)
        return failed(errno, error);
    committed_ = true;
    return true;
}

void StagedFile::withdraw()
{
    // Does nothing before a commit; a file that the rename replaced is not brought back.
    if (committed_)
        ::unlinkat(folder_.get(), parts_.name.c_str(), 0);
}

}  // namespace kivrender
