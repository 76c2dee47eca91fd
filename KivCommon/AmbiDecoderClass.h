// The decoder engine: turns blocks of B-format into loudspeaker feeds for one
// of the layouts it offers, with the user's directivity patterns.
//
// Settings are written by any thread and read by the audio thread, once at the
// start of a block, through the settings hand-over; the filters belong to the
// audio thread, which designs each group from the latest design published, so
// no filter is ever seen half-designed.
#pragma once

#include <atomic>
#include <memory>

#include "ALLPASS.h"
#include "BlockScratch.h"
#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"
#include "DecoderMatrix.h"
#include "DecoderValues.h"
#include "SARNSEQ.h"
#include "SettingsHandover.h"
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

    // Scratch of a declared size of 0 or less (a host that breaks the
    // promise): blocks are decoded in pieces of this length.
    static constexpr int kDefaultScratchFrames = 1024;
    // The longest scratch worth having, whatever block size a host announces:
    // longer blocks are decoded in pieces, and an absurd size costs no more.
    static constexpr int kMaxScratchFrames = 65536;

    void setupCoefs(DecShape shape, int index);
    // New scratch of frames floats per input channel (kDefaultScratchFrames
    // for frames <= 0) and new crossovers, designed at once; handed to the
    // audio thread, which takes it at its next block. Safe while a block is
    // being processed: nothing the block holds is freed under it.
    void AllocInTemp(int frames);
    void setBlockSize(long frames);

    // Layout selection.
    void setDec(float value);
    // The index setDec selects among nDec layouts: (nDec - 1) * value in
    // float, plus 0.5 in double, cut; clamped to 0 .. nDec - 1 (0 for a
    // value that is not a number).
    static int decIndexOf(float value, int nDec);
    void chooseDec(int index);
    int getiDec() const { return iDec.load(std::memory_order_relaxed); }
    float getDec() const;
    const char* getDecDisplay() const;

    // Value mapping between the host's 0..1 and physical values.
    static float FloatToGain(float v) { return decodervalues::patternOf(v); }
    static float GainToFloat(float g) { return decodervalues::normalisedPattern(g); }
    static float FloatToHz(float v) { return decodervalues::hertzOf(v); }
    static float HzToFloat(float f) { return decodervalues::normalisedHertz(f); }
    static float FloatToDist(float v) { return decodervalues::metresOf(v); }
    static float DistToFloat(float d) { return decodervalues::normalisedMetres(d); }

    // Setters take normalised values (setFS a rate in Hz).
    void setLPGain(float value);
    void setHPGain(float value);
    void setFCut(float value);
    void setDistComp(float value);
    void setNFC(float value);
    void setSEQ(float value);
    void setFS(float rate);

    // Normalised values, as the host reads them back.
    float getLPGain() const { return GainToFloat(get(Setting::lpGain)); }
    float getHPGain() const { return GainToFloat(get(Setting::hpGain)); }
    float getFCut() const { return HzToFloat(get(Setting::fCut)); }
    float getDistComp() const { return DistToFloat(get(Setting::distComp)); }
    float getNFC() const { return DistToFloat(get(Setting::nfcDist)); }
    float getSEQ() const { return get(Setting::seq); }

    // Physical values, for display.
    float getLPGainDisplay() const { return get(Setting::lpGain); }
    float getHPGainDisplay() const { return get(Setting::hpGain); }
    float getFCutDisplay() const { return get(Setting::fCut); }
    float getDistCompDisplay() const { return get(Setting::distComp); }
    float getNFCDisplay() const { return get(Setting::nfcDist); }
    const char* getSEQDisplay() const;

    // Takes new scratch and the latest designs, then clears all filter state;
    // when the host switches processing on (never while a block is being
    // processed).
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
    // The length of the scratch most recently made (taken at the next block).
    int getScratchFrames() const { return scratchFrames.load(std::memory_order_relaxed); }
    float getFS() const { return get(Setting::fs); }
    // Whether every near-field filter's smoothers have come to rest (then the
    // audio path leaves them out); with zeros, theirs too.
    bool nearFieldAtRest(bool zeros) const;
    const KivDecoderCoefs& getCoefs(int index) const { return *decCoefs[index]; }

private:
    static_assert(kMaxInputs <= BlockScratch::kMaxChannels);
    using Setting = SettingsHandover::Setting;
    using Settings = SettingsHandover::Settings;
    using ShelfDesign = SettingsHandover::ShelfDesign;
    using CrossoverDesign = SettingsHandover::CrossoverDesign;

    float get(Setting which) const { return handover.get(which); }
    // Audio thread (or processing off): new scratch on offer, then the latest
    // design of every group.
    void takeScratchAndDesigns();
    void updatesarn(const ShelfDesign::Values& d);
    void designCrossovers(const CrossoverDesign::Values& d);
    void SetDistCoef(float nfc, float dc, float rate);
    void clearNonFiniteState(int k);
    void prepareMatrix(int index);
    void processPiece(float** inputs, float** outputs, int offset, int frames,
                      const Settings& set, const decodermatrix::Matrix& matrix);
    void firstStage(float** inputs, int offset, int n, const Settings& s, int k);
    void filterStages(float** inputs, int offset, int n, const Settings& s, int k);

    std::atomic<int> iDec{0};
    int nIn;
    int nOut;
    std::unique_ptr<sarnshelf> shelf[kMaxInputs];
    std::unique_ptr<NF_filt1> nfFilt[kMaxInputs];
    std::unique_ptr<KivDecoderCoefs> decCoefs[kMaxLayouts];
    // Each layout's matrix as the audio path applies it, from setupCoefs.
    std::unique_ptr<decodermatrix::Matrix[]> matrices;
    int nDec;
    int blockSize;
    std::atomic<int> scratchFrames{0};

    // The scratch (with the crossovers) the audio thread works in, and the
    // hand-over of new scratch.
    ScratchHandover scratch;
    // The settings and the filter designs on their way to the audio thread.
    SettingsHandover handover;
};
