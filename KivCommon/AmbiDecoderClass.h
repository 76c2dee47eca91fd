// The decoder engine: turns blocks of B-format into loudspeaker feeds for one
// of the layouts it offers, with the user's directivity patterns.
//
// Settings are written by any thread and read by the audio thread; each is one
// indivisible value, read once at the start of a block. The filters belong to
// the audio thread: a setter only marks the filter groups that its setting
// feeds, and the next block (or resume) re-designs them from the settings of
// that moment, so no filter is ever seen half-designed.
#pragma once

#include <atomic>
#include <memory>

#include "ALLPASS.h"
#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"
#include "DecoderMatrix.h"
#include "SARNSEQ.h"
#include "sarnhoafilt.h"

class KivAmbisonicDecoder {
public:
    static constexpr int kMaxInputs = decodermatrix::kMaxComponents;
    static constexpr int kMaxLayouts = 32;
    static constexpr int kMaxSpeakers = decodermatrix::kMaxSpeakers;

    // shapes lists the offered layouts in the order of the layout index.
    KivAmbisonicDecoder(int nDec, const DecShape* shapes, int nIn, int nOut, int blockSize);
    ~KivAmbisonicDecoder();
    KivAmbisonicDecoder(const KivAmbisonicDecoder&) = delete;
    KivAmbisonicDecoder& operator=(const KivAmbisonicDecoder&) = delete;

    void setupCoefs(DecShape shape, int index);
    // (Re)allocates the scratch: frames floats per input channel; none for
    // frames <= 0. Never while a block is being processed.
    void AllocInTemp(int frames);
    void setBlockSize(long frames);

    // Layout selection.
    void setDec(float value);
    void chooseDec(int index);
    int getiDec() const { return iDec.load(std::memory_order_relaxed); }
    float getDec() const;
    const char* getDecDisplay() const;

    // Value mapping between the host's 0..1 and physical values.
    static float FloatToGain(float v) { return 2.0f * v; }
    static float GainToFloat(float g) { return g / 2.0f; }
    static float FloatToHz(float v) { return v * 1150.0f + 50.0f; }
    static float HzToFloat(float f) { return (f - 50.0f) / 1150.0f; }
    static float FloatToDist(float v) { return v * 7.5f + 0.5f; }
    static float DistToFloat(float d) { return (d - 0.5f) / 7.5f; }

    // Setters take normalised values (setFS a rate in Hz).
    void setLPGain(float value);
    void setHPGain(float value);
    void setFCut(float value);
    void setDistComp(float value);
    void setNFC(float value);
    void setSEQ(float value);
    void setFS(float rate);

    // Normalised values, as the host reads them back.
    float getLPGain() const { return GainToFloat(load(lpGain)); }
    float getHPGain() const { return GainToFloat(load(hpGain)); }
    float getFCut() const { return HzToFloat(load(fCut)); }
    float getDistComp() const { return DistToFloat(load(distComp)); }
    float getNFC() const { return DistToFloat(load(nfcDist)); }
    float getSEQ() const { return load(seq); }

    // Physical values, for display.
    float getLPGainDisplay() const { return load(lpGain); }
    float getHPGainDisplay() const { return load(hpGain); }
    float getFCutDisplay() const { return load(fCut); }
    float getDistCompDisplay() const { return load(distComp); }
    float getNFCDisplay() const { return load(nfcDist); }
    const char* getSEQDisplay() const;

    // Applies pending re-designs, then clears all filter state; when the host
    // switches processing on (never while a block is being processed).
    void resume();

    // Decodes sampleFrames frames of inputs[0..k-1] into outputs[0..nOut-1],
    // replacing their contents. Input and output channels may share memory.
    // A block longer than the scratch is processed in pieces of its length.
    void processReplacing(float** inputs, float** outputs, int sampleFrames);

    // Read-only views for tools and tests.
    int getNDec() const { return nDec; }
    int getNIn() const { return nIn; }
    int getNOut() const { return nOut; }
    int getBlockSize() const { return blockSize; }
    int getScratchFrames() const { return scratchFrames; }
    float getFS() const { return load(fs); }
    const KivDecoderCoefs& getCoefs(int index) const { return *decCoefs[index]; }

private:
    // Filter groups that a setting feeds, marked by the setters.
    enum : unsigned { kShelves = 1u, kCrossovers = 2u, kNearField = 4u };
    // The settings one block works with, read once.
    struct Settings {
        float lp, hp, fCut, distComp, nfcDist, seq, fs;
    };

    static float load(const std::atomic<float>& v) { return v.load(std::memory_order_relaxed); }
    static void store(std::atomic<float>& v, float x) { v.store(x, std::memory_order_relaxed); }
    void markDirty(unsigned groups) { dirty.fetch_or(groups, std::memory_order_release); }
    Settings settings() const;
    // Audio thread (or processing off): takes the marked groups, then reads
    // the settings and re-designs those groups from them.
    Settings takeDesigns();
    void clearNonFiniteState(int k);
    void updatesarn(const Settings& s);
    void SetDistCoef(float nfc, float dc, float rate);
    void releaseScratch();
    void prepareMatrix(int index);
    void processPiece(float** inputs, float** outputs, int offset, int frames,
                      const Settings& set, const decodermatrix::Matrix& matrix);
    void firstStage(float** inputs, int offset, int n, const Settings& s, int k);
    void filterStages(float** inputs, int offset, int n, const Settings& s, int k);

    std::atomic<float> lpGain{1.3f};
    std::atomic<float> hpGain{1.5f};
    std::atomic<float> fCut{380.0f};
    std::atomic<float> distComp{8.0f};
    std::atomic<float> nfcDist{8.0f};
    std::atomic<float> seq{1.0f};
    std::atomic<int> iDec{0};
    float** inTemp = nullptr;
    // Pads for the filters' last group of lanes: zeros to read, room to write.
    std::unique_ptr<float[]> spareZeros, spareOut;
    int nIn;
    int nOut;
    std::unique_ptr<AllPass> allPass[kMaxInputs];
    std::unique_ptr<sarnshelf> shelf[kMaxInputs];
    std::unique_ptr<NF_filt1> nfFilt[kMaxInputs];
    KivDecoderCoefs* decCoefs[kMaxLayouts] = {};
    // Each layout's matrix as the audio path applies it, from setupCoefs.
    std::unique_ptr<decodermatrix::Matrix[]> matrices;
    int nDec;
    int blockSize;
    int scratchFrames = 0;
    std::atomic<float> fs{44100.0f};
    std::atomic<unsigned> dirty{0};
};
