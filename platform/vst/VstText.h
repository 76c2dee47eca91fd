// Bounded text writes into host buffers. Every text that our layer hands a
// host goes through copyText with one of the bounds below.
//
// The interface publishes a size for each text, and a host may pass a
// buffer of exactly that size. Texts that fit are held to it. Parameter
// names, layout names and one method name are longer and are given whole,
// as hosts show them; those writes are held to the longer bounds below,
// within what the hosts in use pass (64 bytes and more for parameter
// texts) and no more than widely used plug-in frameworks already write (33
// bytes of name, 25 of display).
#pragma once

#include <cstddef>

#include "VstInterface.h"

namespace vsttext {

// Bytes with the terminator, as the interface publishes them. A parameter
// text of seven characters fits both readings of the limit (eight bytes in
// all, or eight characters and a terminator).
constexpr std::size_t kParamLabelBytes = kVstMaxParamStrLen;
constexpr std::size_t kParamDisplayBytes = kVstMaxParamStrLen;
constexpr std::size_t kProgramNameBytes = kVstMaxProgNameLen;
constexpr std::size_t kEffectNameBytes = kVstMaxEffectNameLen;
constexpr std::size_t kVendorBytes = kVstMaxVendorStrLen;
constexpr std::size_t kProductBytes = kVstMaxProductStrLen;
constexpr std::size_t kPinLabelBytes = kVstMaxLabelLen;

// The longer bounds, bytes with the terminator: a parameter's name, and
// the display of a choice (its position's name).
constexpr std::size_t kParamNameBytes = 32;
constexpr std::size_t kChoiceDisplayBytes = 24;

// Copies at most capacity - 1 characters of src and terminates. A null
// destination or a capacity of 0 writes nothing; a null source writes "".
void copyText(char* dst, const char* src, std::size_t capacity);

}  // namespace vsttext
