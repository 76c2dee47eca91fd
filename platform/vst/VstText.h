// Bounded text writes into host buffers. Every text that our layer hands a
// host goes through copyText with one of the bounds below; hosts give more
// room than the interface's own limits, but never less than these.
#pragma once

#include <cstddef>

namespace vsttext {

// Bytes with the terminator.
constexpr std::size_t kParamNameBytes = 32;
constexpr std::size_t kParamLabelBytes = 8;
constexpr std::size_t kParamDisplayBytes = 24;
constexpr std::size_t kProgramNameBytes = 24;
constexpr std::size_t kVendorBytes = 64;
constexpr std::size_t kProductBytes = 64;
constexpr std::size_t kEffectNameBytes = 32;
constexpr std::size_t kPinLabelBytes = 64;

// Copies at most capacity - 1 characters of src and terminates. A null
// destination or a capacity of 0 writes nothing; a null source writes "".
void copyText(char* dst, const char* src, std::size_t capacity);

}  // namespace vsttext
