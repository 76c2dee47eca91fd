// The decoder chain written plainly: one channel and one frame at a time, in
// the order that the arithmetic is fixed (first stage, near-field stage,
// matrix with frames outer, speakers middle, components inner), single
// precision, no vectors (built without the vectoriser) and none of the
// engine's filter or matrix code. The reference that the engine must match
// bit for bit, and the benchmark's scalar comparison.
//
// Each setter stores its value and re-designs at once what it feeds, so the
// filters carry the designs of the setter calls applied one by one. Settings
// are taken as given (the callers stay in range).
#pragma once

#include <memory>
#include <vector>

#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"

namespace plain {

struct Shelf {
    float a = 0.0f, b = 0.0f, g = 0.0f, z = 0.0f;
    void init(float fs, float f, float glf, float ghf);
    float process(float x);
};

struct Crossover {
    float k = 0.0f, z = 0.0f;
    std::vector<float> scratch;

    Crossover(int frames, float fc, float fs);
    void setCutOff(float fc, float fs);
    void process(const float* in, float* out, float glf, float ghf, int n);
};

struct Smoother {
    float state = 0.0f, a = 0.998f, b = 1.0f - a;
    float smooth(float target);
};

struct NearField {
    float g = 0.0f, d = 0.0f, c = 0.0f, z = 0.0f;
    Smoother sg, sd, sc;

    void init(float w1, float w2, float gain);
    void reset();
    void process(float* io, int n);
    void process1(float* io, int n);
};

class Decoder {
public:
    Decoder(int numDec, const DecShape* shapes, int numIn, int numOut, int frames);

    // Replaces scratch and crossovers (their state cleared); a size of 0 or
    // less gets 1024 frames.
    void setBlockSize(int frames);

    void chooseDec(int index);
    void setLPGain(float v);
    void setHPGain(float v);
    void setFCut(float v);
    void setDistComp(float v);
    void setNFC(float v);
    void setSEQ(float v);
    void setFS(float rate);

    void resume();
    void processReplacing(float** inputs, float** outputs, int n);

private:
    void setDistCoef();
    void updatesarn();
    void setCutOffs();
    void piece(float** inputs, float** outputs, int offset, int n, const KivDecoderCoefs& layout,
               int k, int m);

    int nIn, nOut;
    float lp = 1.3f, hp = 1.5f, fCut = 380.0f, distComp = 8.0f, nfcDist = 8.0f, seq = 1.0f;
    float fs = 44100.0f;
    int iDec = 0;
    std::vector<std::unique_ptr<KivDecoderCoefs>> layouts;
    std::vector<std::vector<float>> scratch;
    std::vector<Crossover> crossover;
    std::vector<Shelf> shelf;
    std::vector<NearField> nf;
    int scratchFrames = 0;
};

}  // namespace plain
