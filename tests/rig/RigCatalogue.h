// The engine's catalogue layout 28, "ITU 5.0 2o Kiv" (FuMa W X Y U V,
// speakers FL FR SL SR C), as a single-band rig decoder: the hand-optimised
// decoder that designed ones are measured against.
#pragma once

#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"
#include "DecoderDescription.h"
#include "files/SpeakerString.h"

inline kivrig::DecoderDescription catalogueItu50()
{
    using namespace kivrig;
    KivDecoderCoefs store;
    setupLayout(store, kItu502oKiv);
    DecoderDescription d;
    d.name = store.name;
    d.layout = parseSpeakerString("30,-30,110,-110,0");
    d.order = 2;
    d.horizontal = true;
    d.components = componentSet(2, true);  // ACN 0 1 3 4 8: W Y X V U
    d.dualBand = false;
    d.nearField = false;
    d.lfWeights = {1.0, 1.0, 1.0};
    const int rowOf[] = {0, 2, 1, 4, 3};  // W Y X V U in the store's rows W X Y U V
    d.lf.resize(5, 5);
    for (int s = 0; s < 5; ++s)
        for (int c = 0; c < 5; ++c)
            d.lf(s, c) = store.getCoef()[rowOf[c]][s] *
                         fromSn3d(d.components[static_cast<std::size_t>(c)], Normalisation::FuMa);
    applyCompensation(d);
    return d;
}
