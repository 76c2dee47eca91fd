#include "DecoderCatalogue.h"

namespace {

constexpr double kPi = 3.141592653589793;

// N speakers equally spaced from offset, each with the angle form, g = 1.
void ring(KivDecoderCoefs& store, double offset)
{
    const int n = store.getOutChannels();
    for (int k = 0; k < n; ++k)
        store.setCoef(k, 1.0, offset + k * 2.0 * kPi / n, 0.0);
}

}  // namespace

void setupLayout(KivDecoderCoefs& store, DecShape shape)
{
    switch (shape) {
    case kItu502oKiv:
    case kItu502oKivB:
        store.setInOutChannels(5, 5);
        store.name = "ITU 5.0 2o Kiv";
        store.setCoef(0, 0.405, 0.32, 0.31, 0.085, 0.125);
        store.setCoef(1, 0.405, 0.32, -0.31, 0.085, -0.125);
        store.setCoef(2, 0.635, -0.335, 0.28, -0.08, 0.08);
        store.setCoef(3, 0.635, -0.335, -0.28, -0.08, -0.08);
        store.setCoef(4, 0.085, 0.04, 0.0, 0.045, 0.0);
        break;
    case kHexagon2oWithCF:
        store.setInOutChannels(5, 6);
        store.name = "2o Hexagon with CF";
        ring(store, 0.0);
        break;
    case kHexagon2oWithoutCF:
        store.setInOutChannels(5, 6);
        store.name = "2o Hexagon without CF";
        ring(store, 0.5235987755982988);
        break;
    default:
        break;
    }
}
