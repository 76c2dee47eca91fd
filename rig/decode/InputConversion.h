// The rig edition's 16 inputs in the convention the user says they carry,
// turned into the AmbiX stream (ACN order, SN3D) its decoders read: AmbiX
// as it is, ACN/N3D scaled per order, FuMa reordered and weighted. Tables
// made once; convert() allocates nothing.
#pragma once

#include <array>

#include "PlayableDecoder.h"

namespace kivrig {

enum class InputConvention { AmbiX, AcnN3D, FuMa };

constexpr int kInputConventions = 3;

// "AmbiX", "ACN/N3D", "FuMa".
const char* inputConventionName(InputConvention c);

class InputConversion {
public:
    InputConversion();

    // in: 16 buffers of the convention; ambix[c] (ACN c) is in[c] itself for
    // AmbiX, else the converted frames in work[c] (16 buffers of at least n).
    void convert(InputConvention c, const float* const* in, float* const* work, const float** ambix,
                 int n) const;

private:
    struct Entry {
        int source = 0;      // input channel of the ACN component
        float scale = 1.0f;  // its factor to SN3D
    };
    std::array<Entry, kRigInputs> n3d, fuma;
};

}  // namespace kivrig
