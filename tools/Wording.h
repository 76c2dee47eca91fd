// How messages word things: counts with the right plural, and the reasons
// the system gives for a failed file operation in plain words.
#pragma once

#include <string>

namespace kivrender {

// "1 channel", "5 channels", "0 samples".
std::string counted(long long n, const std::string& singular);

// Why a file operation failed, from its errno: "disk full", "permission
// denied", "no such file or directory".
std::string systemReason(int errnum);

}  // namespace kivrender
