/*
 * Holds a decoding matrix as one array per component and fills it one speaker at a time. Every
 * constructor and setInOutChannels go through allocate, which sets the size the setCoef forms
 * write into, so sizing comes first and discards earlier gains. No index is checked: the speaker
 * must be below the output count, and the matrix needs a row for each value a form writes.
 */
#include "DecoderCoefsClass.h"

#include <cmath>

int componentsOf(DecType type)
{
    switch (type) {
    case kDecType1oHorizontal: return 3;
    case kDecType1o3D: return 4;
    case kDecType2oHorizontal: return 5;
    case kDecType2o3D: return 9;
    }
    return 4;
}

KivDecoderCoefs::KivDecoderCoefs() { allocate(4, 8); }

KivDecoderCoefs::KivDecoderCoefs(int in, int out) { allocate(in, out); }

KivDecoderCoefs::KivDecoderCoefs(DecType t, int out) : type(t) { allocate(componentsOf(t), out); }

// make_unique zero-fills each row, so columns not yet set stay silent. Pointers obtained from
// getCoef before this call dangle afterwards.
void KivDecoderCoefs::allocate(int in, int out)
{
    rows.clear();
    rowPointers.clear();
    for (int c = 0; c < in; ++c) {
        rows.push_back(std::make_unique<double[]>(static_cast<std::size_t>(out > 0 ? out : 0)));
        // The row's array is on the heap, so this pointer stays good when rows grows and moves its
        // elements.
        rowPointers.push_back(rows.back().get());
    }
    inChannels = in;
    outChannels = out;
}

void KivDecoderCoefs::setInOutChannels(int in, int out) { allocate(in, out); }

void KivDecoderCoefs::setCoef(int s, double w, double x, double y, double z)
{
    rows[0][s] = w;
    rows[1][s] = x;
    rows[2][s] = y;
    if (inChannels > 3)
        rows[3][s] = z;
}

void KivDecoderCoefs::setCoef(int s, double w, double x, double y, double u, double v)
{
    const double col[] = {w, x, y, u, v};
    for (int c = 0; c < 5; ++c)
        rows[c][s] = col[c];
}

void KivDecoderCoefs::setCoef(int s, double w, double x, double y, double u, double v, double p,
                              double q)
{
    const double col[] = {w, x, y, u, v, p, q};
    for (int c = 0; c < 7; ++c)
        rows[c][s] = col[c];
}

void KivDecoderCoefs::setCoef(int s, double w, double x, double y, double z, double r, double s2,
                              double t, double u, double v)
{
    const double col[] = {w, x, y, z, r, s2, t, u, v};
    for (int c = 0; c < 9; ++c)
        rows[c][s] = col[c];
}

// The component count picks the formula. With 3 components, g = 1 and a = 45 degrees, the column
// is about 0.707, 0.354, 0.354.
void KivDecoderCoefs::setCoef(int s, double g, double a, double e)
{
    rows[0][s] = 0.7071067811865476 * g;
    const double a2 = a * 2.0;
    const double e2 = e * 2.0;
    switch (inChannels) {
    case 3:
        rows[1][s] = 0.5 * std::cos(a) * g;
        rows[2][s] = 0.5 * std::sin(a) * g;
        break;
    case 4:
        rows[1][s] = 0.5 * std::cos(a) * std::cos(e) * g;
        rows[2][s] = 0.5 * std::sin(a) * std::cos(e) * g;
        rows[3][s] = 0.5 * std::sin(e) * g;
        break;
    // Elevation is ignored here; at a = 60 degrees and g = 1, rows 1 and 3 get 0.125 and -0.125.
    case 5:
        rows[1][s] = 0.25 * std::cos(a) * g;
        rows[2][s] = 0.25 * std::sin(a) * g;
        rows[3][s] = 0.25 * std::cos(a2) * g;
        rows[4][s] = 0.25 * std::sin(a2) * g;
        break;
    case 9:
        rows[1][s] = 0.25 * std::cos(a) * std::cos(e) * g;
        rows[2][s] = 0.25 * std::sin(a) * std::cos(e) * g;
        rows[3][s] = 0.25 * std::sin(e) * g;
        // Not 0 on the horizon: e = 0 and g = 1 give -0.125.
        rows[4][s] = 0.25 * (1.5 * std::sin(e) * std::sin(e) - 0.5) * g;
        rows[5][s] = 0.25 * std::cos(a) * std::sin(e2) * g;
        rows[6][s] = 0.25 * std::sin(a) * std::sin(e2) * g;
        rows[7][s] = 0.25 * std::cos(a2) * std::cos(e) * std::cos(e) * g;
        rows[8][s] = 0.25 * std::sin(a2) * std::cos(e) * std::cos(e) * g;
        break;
    default:
        break;  // only W for other component sets
    }
}
