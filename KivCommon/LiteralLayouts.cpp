#include "LiteralLayouts.h"

#include <cmath>

#include "SpeakerLabels.h"

namespace {

// One column per speaker; rows in the order of the layout's component set.
// ITU 5.0 speakers: front left, front right, left surround, right surround,
// then the centre where there is one.

// W X Y
constexpr double kFullRangeV1[4][3] = {
    {0.39284861846069663, 0.486794083218137, 0.344936431434402},
    {0.39284861846069663, 0.486794083218137, -0.344936431434402},
    {0.6569919502036998, -0.28903887990372495, 0.4507033671738203},
    {0.6569919502036998, -0.28903887990372495, -0.4507033671738203},
};

// W X Y; also the first high-frequency decoder.
constexpr double kFullRangeV2[4][3] = {
    {0.425, 0.385, 0.33},
    {0.425, 0.385, -0.33},
    {0.63, -0.275, 0.285},
    {0.63, -0.275, -0.285},
};

// W X Y
constexpr double kFullRangeV4[4][3] = {
    {0.365, 0.435, 0.34},
    {0.365, 0.435, -0.34},
    {0.555, -0.285, 0.405},
    {0.555, -0.285, -0.405},
};

// W X Y
constexpr double kLFOptimisedV1[5][3] = {
    {0.165, 0.335, 0.31}, {0.165, 0.335, -0.31}, {0.51, -0.405, 0.365},
    {0.51, -0.405, -0.365}, {0.065, 0.14, 0.0},
};

// W X Y
constexpr double kLFOptimisedV2[5][3] = {
    {0.125, 0.275, 0.305}, {0.125, 0.275, -0.305}, {0.515, -0.4, 0.365},
    {0.515, -0.4, -0.365}, {0.13, 0.245, 0.0},
};

// W X Y
constexpr double kFullRangeV3[5][3] = {
    {0.425, 0.36, 0.405}, {0.425, 0.36, -0.405}, {0.47, -0.33, 0.415},
    {0.47, -0.33, -0.415}, {0.2, 0.16, 0.0},
};

// W X Y; front left, front right, back left, back right.
constexpr double kRectangle[4][3] = {
    {0.7071067811865476, 0.38402313733788, 0.25601477115027},
    {0.7071067811865476, 0.38402313733788, -0.25601477115027},
    {0.7071067811865476, -0.38402313733788, 0.25601477115027},
    {0.7071067811865476, -0.38402313733788, -0.25601477115027},
};

// W X Y U V
constexpr double kKiv2o[5][5] = {
    {0.405, 0.32, 0.31, 0.085, 0.125},
    {0.405, 0.32, -0.31, 0.085, -0.125},
    {0.635, -0.335, 0.28, -0.08, 0.08},
    {0.635, -0.335, -0.28, -0.08, -0.08},
    {0.085, 0.04, 0.0, 0.045, 0.0},
};

// W X Y U V P Q
constexpr double kMaxRE3o[5][7] = {
    {0.24, 0.3, 0.245, -0.05, 0.255, -0.045, 0.055},
    {0.24, 0.3, -0.245, -0.05, -0.255, -0.045, -0.055},
    {0.51, -0.345, 0.46, -0.045, -0.08, -0.025, -0.025},
    {0.51, -0.345, -0.46, -0.045, 0.08, -0.025, 0.025},
    {0.155, 0.38, 0.0, 0.245, 0.0, 0.11, 0.0},
};

// W X Y U V P Q, then cos 4θ and sin 4θ.
constexpr double kMaxMeMv1[5][9] = {
    {0.275, 0.405, 0.31, 0.025, 0.175, -0.01, 0.045, 0.03, 0.005},
    {0.275, 0.405, -0.31, 0.025, -0.175, -0.01, -0.045, 0.03, -0.005},
    {0.535, -0.37, 0.405, -0.055, 0.045, 0.0, -0.05, -0.015, 0.03},
    {0.535, -0.37, -0.405, -0.055, -0.045, 0.0, 0.05, -0.015, -0.03},
    {0.0, 0.225, 0.0, 0.12, 0.0, 0.055, 0.0, -0.005, 0.0},
};

// W X Y U V P Q, then cos 4θ and sin 4θ; also the "Max Ae Av" decoder.
constexpr double kMaxMeMv2[5][9] = {
    {0.33, 0.33, 0.28, 0.03, 0.195, -0.02, 0.06, 0.03, -0.005},
    {0.33, 0.33, -0.28, 0.03, -0.195, -0.02, -0.06, 0.03, 0.005},
    {0.565, -0.35, 0.405, -0.04, -0.01, -0.02, -0.06, -0.025, 0.03},
    {0.565, -0.35, -0.405, -0.04, 0.01, -0.02, 0.06, -0.025, -0.03},
    {0.095, 0.22, 0.0, 0.185, 0.0, 0.06, 0.0, -0.015, 0.0},
};

// W X Y U V P Q, then cos 4θ and sin 4θ.
constexpr double kTesmar[5][9] = {
    {0.2356, 0.24162, 0.27215, -0.05322, 0.22189, -0.08418, 0.05939, -0.06994, 0.08435},
    {0.2356, 0.24162, -0.27215, -0.05322, -0.22189, -0.08418, -0.05939, -0.06994, -0.08435},
    {0.5032, -0.35965, 0.42548, -0.06361, -0.11778, 0.00012, -0.04692, 0.02722, -0.06146},
    {0.5032, -0.35965, -0.42548, -0.06361, 0.11778, 0.00012, 0.04692, 0.02722, 0.06146},
    {0.1484, 0.33223, 0.0, 0.265, 0.0, 0.16902, 0.0, 0.05978, 0.0},
};

// Sizes the store for the table, names it and writes every column with the
// explicit form of its component count (first order through the four-value
// form, z = 0).
template <int S, int C>
void fill(KivDecoderCoefs& store, const char* name, const double (&cols)[S][C])
{
    static_assert(C == 3 || C == 5 || C == 7 || C == 9);
    store.setInOutChannels(C, S);
    store.name = name;
    for (int s = 0; s < S; ++s) {
        const double* c = cols[s];
        if constexpr (C == 3)
            store.setCoef(s, c[0], c[1], c[2], 0.0);
        else if constexpr (C == 5)
            store.setCoef(s, c[0], c[1], c[2], c[3], c[4]);
        else if constexpr (C == 7)
            store.setCoef(s, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
        else
            store.setCoef(s, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    }
}

}  // namespace

bool setupLiteralLayout(KivDecoderCoefs& store, DecShape shape)
{
    switch (shape) {
    case kItu50FullRangeV1: fill(store, "ITU 5.0 Full Range v1", kFullRangeV1); return true;
    case kItu50FullRangeV2: fill(store, "ITU 5.0 Full Range v2", kFullRangeV2); return true;
    case kItu50LFOptimisedV1: fill(store, "ITU 5.0 LF Optimised v1", kLFOptimisedV1); return true;
    case kItu50LFOptimisedV2: fill(store, "ITU 5.0 LF Optimised v2", kLFOptimisedV2); return true;
    case kItu50HFOptimisedV1: fill(store, "ITU 5.0 HF Optimised v1", kFullRangeV2); return true;
    case kItu50FullRangeV3: fill(store, "ITU 5.0 Full Range v3", kFullRangeV3); return true;
    case kItu50FullRangeV4: fill(store, "ITU 5.0 Full Range v4", kFullRangeV4); return true;
    case kMusicLiveRectangle: fill(store, "Music Live Decoder (rectangle)", kRectangle); return true;
    case kItu50MaxRE3o: fill(store, "ITU 5.0 3o Max rE 1", kMaxRE3o); return true;
    case kItu50MaxMeMv1: fill(store, "ITU 5.0 Max Me Mv 1", kMaxMeMv1); return true;
    case kItu50MaxMeMv2: fill(store, "ITU 5.0 Max Me Mv 2", kMaxMeMv2); return true;
    case kItu50MaxAeAv1: fill(store, "ITU 5.0 Max Ae Av 1", kMaxMeMv2); return true;
    case kItu50Tesmar: fill(store, "ITU 5.0 Tesmar", kTesmar); return true;
    case kItu502oKiv:
    case kItu502oKivB: fill(store, "ITU 5.0 2o Kiv", kKiv2o); return true;
    default: return false;
    }
}

std::vector<SpeakerDirection> literalDirections(DecShape shape)
{
    std::vector<SpeakerDirection> directions;
    if (shape == kMusicLiveRectangle) {
        // Where the first-order gains point.
        for (const auto& c : kRectangle)
            directions.push_back({std::atan2(c[2], c[1]) * 180.0 / 3.141592653589793, 0.0});
        return directions;
    }
    KivDecoderCoefs store;
    if (setupLiteralLayout(store, shape))
        for (int s = 0; s < store.getOutChannels(); ++s)
            directions.push_back({ituAzimuth(s), 0.0});
    return directions;
}
