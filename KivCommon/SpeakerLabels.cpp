/*
 * Turns a layout and an output number into a fixed label, and an ITU output number into its
 * azimuth. rowOf picks a row of eight names, which several layouts may share, and speakerLabel
 * indexes it after checking the range. The labels are string literals, so callers must not free
 * them.
 */
#include "SpeakerLabels.h"

namespace {

using Row = const char* const[8];

// Fills the rows up to eight entries; an entry left out would be null instead.
constexpr const char* U = "Unused";

Row kQuadRow = {"FL", "FR", "BL", "BR", U, U, U, U};
// The fifth pin keeps the centre's name though these decoders have only four speakers.
Row kItu4Row = {"FL", "FR", "SL", "SR", "C (unused)", U, U, U};
Row kItu5Row = {"FL", "FR", "SL", "SR", "C", U, U, U};
Row kHexCFRow = {"C", "FL", "BL", "B", "BR", "FR", U, U};
Row kHexRow = {"FL", "L", "BL", "BR", "R", "FR", U, U};
Row kOctCFRow = {"C_0", "FL_45", "L_90", "BL_135", "B_180", "BR_225", "R_270", "FR_315"};
Row kOctRow = {"FL_22.5", "FL_67.5", "BL_112.5", "BL_157.5",
               "BR_202.5", "BR_247.5", "FR_292.5", "FR_337.5"};
Row kCubeRow = {"FL_Up", "BL_Up", "BR_Up", "FR_Up", "FL_Dn", "BL_Dn", "BR_Dn", "FR_Dn"};
Row kOctahedronRow = {"Front_Up", "Back_Up", "Left", "Right", "Front_Dn", "Back_Dn", U, U};

const char* const* rowOf(DecShape shape)
{
    switch (shape) {
    case kQuad: return kQuadRow;
    case kItu50FullRangeV1:
    case kItu50FullRangeV2: return kItu4Row;
    case kItu502oKiv: return kItu5Row;
    // The second-order hexagons point their speakers where the first-order
    // ones do, so they share their names.
    case kHexagonWithCF:
    case kHexagon2oWithCF: return kHexCFRow;
    case kHexagonWithoutCF:
    case kHexagon2oWithoutCF: return kHexRow;
    case kOctagonWithCF: return kOctCFRow;
    case kOctagonWithoutCF:
    case kOctagon2oWithoutCF: return kOctRow;
    case kCube: return kCubeRow;
    case kOctahedron: return kOctahedronRow;
    // The other ITU 5.0 decoders end here too, so their labels are null.
    default: return nullptr;
    }
}

}  // namespace

const char* speakerLabel(DecShape shape, int output)
{
    const char* const* row = rowOf(shape);
    return row && output >= 0 && output < 8 ? row[output] : nullptr;
}

const char* componentLabel(int input)
{
    static const char* const kLabels[] = {"W", "X", "Y", "U", "V"};
    return input >= 0 && input < 5 ? kLabels[input] : nullptr;
}

float ituAzimuth(int output)
{
    // Same order as kItu5Row, left positive: output 2 (SL) gives 110.
    static constexpr float kAzimuths[kItuSpeakers] = {30.0f, -30.0f, 110.0f, -110.0f, 0.0f};
    // 0 is also the centre's azimuth, so it does not reveal a bad output number.
    return output >= 0 && output < kItuSpeakers ? kAzimuths[output] : 0.0f;
}
