// The catalogue of loudspeaker layouts the decoder knows, by number: each
// layout's matrix, and where its speakers stand.
#pragma once

#include <vector>

#include "DecoderCoefsClass.h"

// The numbers are fixed: saved lists of offered layouts hold them.
enum DecShape : int {
    kQuad = 0,
    kItu50FullRangeV1 = 1,
    kItu50FullRangeV2 = 2,
    kHexagonWithCF = 3,
    kHexagonWithoutCF = 4,
    kOctagonWithCF = 5,
    kOctagonWithoutCF = 6,
    kCube = 7,
    kOctahedron = 8,
    kTwentyFour3D = 9,
    kItu50LFOptimisedV1 = 10,
    kItu50LFOptimisedV2 = 11,
    kItu50HFOptimisedV1 = 12,
    kItu50FullRangeV3 = 13,
    kItu50FullRangeV4 = 14,
    kDodecagon2o = 15,
    kRings8x4x3 = 16,
    kMusicLiveRectangle = 17,
    kItu50MaxRE3o = 18,
    kItu50MaxMeMv1 = 19,
    kItu50MaxMeMv2 = 20,
    kItu50MaxAeAv1 = 21,
    kItu50Tesmar = 22,
    kOctagon2oWithCF = 23,
    kOctagon2oWithoutCF = 24,
    kRings8x4 = 25,
    kOctagon3oWithCF = 26,
    kOctagon3oWithoutCF = 27,
    kItu502oKiv = 28,
    kItu502oKivB = 29,
    kHexagon2oWithCF = 30,
    kHexagon2oWithoutCF = 31,
};

constexpr int kNumDecShapes = 32;

// Configures store as layout shape: size, name (where the layout has one)
// and every speaker's column. A shape outside 0..31 leaves the store as it was.
void setupLayout(KivDecoderCoefs& store, DecShape shape);

// Where a speaker stands, in degrees: azimuth anticlockwise from ahead (90 is
// left), elevation upward.
struct SpeakerDirection {
    double azimuth;
    double elevation;
};

// The directions of the speakers of layout shape, in output order: for the
// layouts built from angles, the angles they are built from (azimuths as
// built, between -180 and 360); for the ITU 5.0 layouts the nominal
// places; for the rectangle, where its first-order gains point. Empty for a
// shape outside 0..31.
std::vector<SpeakerDirection> speakerDirections(DecShape shape);
