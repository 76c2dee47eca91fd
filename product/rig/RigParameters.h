// The one table of the rig edition's parameters, read by its shells and
// the tools: for each its names, unit, physical range and default, its
// choices where it has them, and how it sets the processor (RigPlayer).
// Values are physical here (a choice's position, decibels); a format that
// holds normalised values maps them linearly over the range.
#pragma once

#include <span>

#include "decode/RigPlayer.h"

namespace productrig {

enum RigParam : int {
    kParamInput = 0,
    kParamGain = 1,
    kParamBass = 2,
    kParamCrossover = 3,
    kParamSubGain = 4,
    kParamSubChannel = 5,
    kParamDecoder = 6,
    // The scene's rotation before the decode (InputRotation.h), and head
    // tracking over OSC; after the seven above, so saved sessions keep
    // their meaning.
    kParamYaw = 7,
    kParamPitch = 8,
    kParamRoll = 9,
    kParamInvertYaw = 10,
    kParamInvertPitch = 11,
    kParamInvertRoll = 12,
    kParamRotationOrder = 13,
    kParamTracking = 14,
    kParamTrackingPort = 15,
};
constexpr int kNumRigParams = 16;

// The UDP port head tracking listens on unless the user sets another: above
// the ports that need privileges, below the range Linux hands out for
// outgoing sockets, and clear of the 8000 and 9000 that OSC controller
// apps and development servers take by default.
constexpr int kDefaultTrackingPort = 7000;

// The decoder parameter's largest program number (0: the decoder file set
// through the format's own means; k: the k-th program, RigPrograms.h).
constexpr int kMaxDecoderProgram = 255;

struct RigParameterInfo {
    RigParam index;
    const char* name;    // as hosts show it
    const char* symbol;  // a stable identifier: LV2 port symbol, command-line option
    const char* unit;    // "dB", "Hz", "deg", "" for a choice or a count
    float min, max, defaultValue;
    int steps;                   // a choice: its positions; 0 for a continuous parameter
    const char* const* choices;  // a choice: each position's name
    bool integer;                // whole numbers only (a choice's positions, a channel)
    // Null for the decoder parameter (the shell loads the program's file off
    // the audio thread) and for head tracking's switch and port (the shell
    // starts and stops the receiver off the audio thread).
    void (*apply)(kivrig::RigPlayer& player, float physical);

    bool isChoice() const { return steps > 0; }
    // The value within range (a whole number's nearest); false for a
    // value that is not a number, which changes nothing.
    bool accept(float& physical) const;
};

std::span<const RigParameterInfo> rigParameters();
const RigParameterInfo& rigParameter(int index);

// The gain factor of a level in dB.
float gainFactor(float db);

}  // namespace productrig
