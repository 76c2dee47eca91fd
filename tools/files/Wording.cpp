/*
 * Turns values into fragments of user messages: a list of names, a number with its noun, an errno
 * as a reason. The functions keep no state, and the reasons are worded to follow a colon in
 * mid-sentence.
 */
#include "Wording.h"

#include <cerrno>
#include <cstring>

namespace kivrender {

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    // The test for the first name comes before the test for the last, so a single name gets no
    // "and".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::string counted(long long n, const std::string& singular)
{
    // Only an s is appended, so the noun must form its plural that way.
    return std::to_string(n) + " " + singular + (n == 1 ? "" : "s");
}

std::string systemReason(int errnum)
{
    switch (errnum) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file too large (beyond the file system's or this process's size limit)";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case EISDIR: return "it is a directory";
    case ENAMETOOLONG: return "a name in the path is longer than the file system allows";
    case ELOOP: return "too many symbolic links in the path";
    case EIO: return "input/output error (the device failed)";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENXIO:
    case ENODEV: return "no such device";
    default: break;
    }
    std::string text = std::strerror(errnum);
    // Lowers a leading capital to match the cases above: "Invalid argument" becomes "invalid
    // argument".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace kivrender
