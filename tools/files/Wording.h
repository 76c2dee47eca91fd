// How messages word things: counts with the right plural, and the reasons
// the system gives for a failed file operation in plain words.
#pragma once

#include <string>
#include <vector>

namespace kivrender {

// "1 channel", "5 channels", "0 samples".
std::string counted(long long n, const std::string& singular);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names);

// Why a file operation failed, from its errno: "disk full", "permission
// denied", "no such file or directory".
std::string systemReason(int errnum);

// Sets *error (where given) to the parts, joined; false, so that a refusal
// reads `return fail(error, ...)`.
template <typename... Parts>
bool fail(std::string* error, Parts&&... parts)
{
    if (error)
        *error = (std::string() + ... + std::string(parts));
    return false;
}

}  // namespace kivrender
