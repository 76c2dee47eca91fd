// The rig edition's processor, knowing no host: 16 B-format inputs in the
// convention the user sets, the loaded rig decoder, up to 64 outputs (those
// no speaker feeds silent), a master gain, per-output mute, solo and pink
// test noise, and the output meters.
//
// Threads. A control thread (a host's worker, the editor; one at a time)
// builds a decoder with load(): the decoder is parsed and prepared there,
// then handed over through a lock-free slot. The audio thread takes it at
// the start of a block and crossfades from the decoder before over
// kFadeSeconds, linearly with equal gains: the two decode the same sound
// field, so their feeds are largely coherent and a linear fade keeps
// their level where an equal-power one would swell by up to 3 dB. The
// decoder faded out goes back through a second slot, freed by the control
// thread (collect(), and every load()): the audio thread never frees. A
// decoder loaded before the first block (a session restored) plays from
// the first frame, without a fade.
// process() allocates, locks, waits on and throws nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "InputConversion.h"
#include "InputRotation.h"
#include "PinkNoise.h"
#include "PlayableDecoder.h"
#include "RigKernels.h"
#include "RigMeters.h"

namespace kivrig {

struct BinauralDecoder;

constexpr double kFadeSeconds = 0.02;

class RigPlayer {
public:
    // maxBlock: the most frames a process() call takes at once (longer calls
    // are taken in pieces).
    RigPlayer(double sampleRate, int maxBlock);
    ~RigPlayer();
    RigPlayer(const RigPlayer&) = delete;
    RigPlayer& operator=(const RigPlayer&) = delete;

    // Control thread. Builds the decoder and hands it to the audio thread:
    // "" when it will play, else the reason it cannot (RigError's text,
    // prefixed with origin), and the decoder before it plays on. content is
    // the file's text, kept for saving with a session.
    std::string load(const DecoderDescription& d, std::string content, const std::string& origin);
    // The same for a binaural decoder (PlayableBinaural.h): outputs 1 and 2
    // become the ears, bass management passes them by.
    std::string load(const BinauralDecoder& d, std::string content, const std::string& origin);
    // Control thread, before a binaural decoder is loaded: the frames the
    // host mostly passes at once (LV2's nominal block length), which its
    // convolution's partition is picked for; maxBlock until set.
    void setUsualBlock(int frames) { usual = std::max(frames, 1); }
    // Records a decoder refused before it reached load() (a file that did not
    // parse), for lastError().
    void refuse(const std::string& why);
    // Frees the decoders the audio thread has done with. And where the host's
    // blocks turned out to suit the playing binaural decoder's partition ill
    // (another length than it announced), builds the decoder again with the
    // partition for them and hands it over (a crossfade between the two).
    void collect();
    // Whether collect() has work: a faded-out decoder waits, or a binaural
    // decoder asks for another partition (a shell asks from its audio
    // thread, then schedules its worker).
    bool needsCollect() const
    {
        return retired.load(std::memory_order_acquire) != nullptr ||
               unsuitedBlock.load(std::memory_order_relaxed) != 0;
    }
    // The decoder last loaded (what plays once its fade is over) and the text
    // it came from; the reason the last refused one was refused.
    bool hasDecoder() const;
    DecoderDescription description() const;
    std::string content() const;
    std::string lastError() const;

    // Any thread; read at the next block.
    void setConvention(InputConvention c) { convention.store(c, std::memory_order_relaxed); }
    void setMasterGain(float factor) { master.store(factor, std::memory_order_relaxed); }
    // Bit k: output k.
    void setMute(std::uint64_t mask) { mute.store(mask, std::memory_order_relaxed); }
    void setSolo(std::uint64_t mask) { solo.store(mask, std::memory_order_relaxed); }
    void setNoise(std::uint64_t mask) { noise.store(mask, std::memory_order_relaxed); }
    std::uint64_t muted() const { return mute.load(std::memory_order_relaxed); }
    std::uint64_t soloed() const { return solo.load(std::memory_order_relaxed); }
    // Bass management (BassManagement.h): on or off, the crossover (within
    // its range), the subwoofer's gain factor, its output channel from 1 (0:
    // the one the decoder names). A channel that a speaker of the decoder
    // feeds, or none at all, leaves bass management off.
    void setBass(bool on) { bass.store(on, std::memory_order_relaxed); }
    void setBassCrossover(float hz) { crossover.store(hz, std::memory_order_relaxed); }
    void setSubGain(float factor) { subGain.store(factor, std::memory_order_relaxed); }
    void setSubChannel(int channel) { subChannel.store(channel, std::memory_order_relaxed); }
    // The scene's rotation, applied to the converted input before any decode.
    InputRotation& rotation() { return turn; }

    // Frames every output is late by: the playing decoder's latency (the
    // newer one's while a fade runs).
    int latency() const { return latencyFrames.load(std::memory_order_relaxed); }
    RigMeters& meters() { return levels; }
    double sampleRate() const { return rate; }
    int maxBlock() const { return block; }

    // Audio thread: in, kRigInputs buffers; out, the first `outputs` of the
    // kRigOutputs (a host that gives fewer: the rest are neither written nor
    // metered); n any.
    void process(const float* const* in, float* const* out, int n, int outputs = kRigOutputs);

private:
    std::string hand(const std::function<std::unique_ptr<PlayableDecoder>()>& build,
                     const std::string& origin, std::shared_ptr<const BinauralDecoder> binaural);
    void repartition(int hostBlock);
    void processPiece(const float* const* in, float* const* out, int n, int outputs);
    void takeOffered();
    // Bass management over the decoders' feeds; the subwoofer's feed in
    // subFeed and its output, or -1.
    int bassStage(int n, float fadeFrom, float fadeStep);
    // Each output: its speaker's feed (across a fade, both decoders'), its
    // test noise, the subwoofer's feed on output sub (or none: -1), at its
    // gain; metered as it is written; silent where nothing feeds it.
    void mixOutputs(float* const* out, int n, int outputs, float fadeFrom, float fadeStep,
                    const float* pink, int sub);
    // One output's n samples while a fade or a gain ramp runs, or noise or
    // the subwoofer's feed joins: a (the feed, faded in) and b (the feed
    // before, faded out), p and extra (added) each null where absent.
    static void mixRamped(float* out, int n, const float* a, const float* b, const float* p,
                          const float* extra, float g0, float g1, float fadeFrom, float fadeStep);
    // mixOutputs' output by output, recording which were silent and which
    // played steadily; and its two kinds of output.
    struct OutputControls;
    void mixEach(float* const* out, int n, const OutputControls& now, bool metered, float fadeFrom,
                 float fadeStep, const float* pink, int sub);
    // A block whose controls are those of the last, which played steadily:
    // each output as it did then.
    void playAsBefore(float* const* out, int n, bool metered);
    void addQuiet(int k, float* out, bool metered);
    // True where out is left to be metered as it stands (not metered already).
    bool playSteadily(int k, const float* feed, float* out, float gain, int n, bool metered);
    // Output k's gain at the end of this block of n frames, moving to target.
    float nextGain(int k, float target, int n);
    // Output k's peak raised to, and its mean square set from, the level of its
    // n samples.
    void meter(int k, const rigkernels::Level& level, int n);

    const double rate;
    const int block;
    const int fadeFrames;
    int usual;  // control thread
    InputConversion conversion;
    InputRotation turn;
    std::unique_ptr<float[]> work;  // kRigInputs x block: converted inputs, then the noise
    PinkNoise pink;
    RigMeters levels;

    // The slots: offered by the control thread, retired by the audio thread.
    std::atomic<PlayableDecoder*> offered{nullptr}, retired{nullptr};
    // Audio thread only.
    PlayableDecoder* playing = nullptr;
    PlayableDecoder* fadingOut = nullptr;
    int fadeDone = 0;
    bool inPlace = false;  // this block's decoder wrote into the outputs
    bool started = false;  // a decoder there before the first block plays from its first frame
    float gains[kRigOutputs] = {};  // per output, where the last block ended
    LinkwitzRiley4 subLow;
    float subLowHz = 0.0f;
    std::unique_ptr<float[]> subFeed;  // block frames
    // What the outputs were mixed for; blocks that find it unchanged mix as
    // the one before did.
    struct OutputControls {
        const PlayableDecoder* decoder = nullptr;
        std::uint64_t muted = 0, soloed = 0, noisy = 0;
        float level = 1.0f;
        int outputs = 0;
        bool inPlace = false;
        bool metered = false;
        bool operator==(const OutputControls&) const = default;
    };
    struct OutputLists {
        // This block's: the buffers to make silent; the outputs written, to
        // meter as they stand, and their levels.
        float* quiet[kRigOutputs];
        int quietCount = 0;
        const float* written[kRigOutputs];
        int writtenOutput[kRigOutputs];
        int writtenCount = 0;
        rigkernels::Level measured[kRigOutputs];
        // The last block mixed output by output: its silent outputs and those
        // that played steadily, and whether all did (for steadyFor).
        int quietOutputs[kRigOutputs];
        int quietOutputCount = 0;
        int steadyOutputs[kRigOutputs];
        int steadyOutputCount = 0;
        bool steady = false;
        OutputControls steadyFor;
        // The host's buffers the lists above were made for, where every
        // output they play stood in place at unity (nothing to write).
        float* keptFor[kRigOutputs];
        bool kept = false;
    } outputLists;

    std::atomic<InputConvention> convention{InputConvention::AmbiX};
    std::atomic<float> master{1.0f};
    std::atomic<std::uint64_t> mute{0}, solo{0}, noise{0};
    std::atomic<int> latencyFrames{0};
    // A host block length the playing binaural decoder's partition doesn't
    // suit, 0 for none: set by the audio thread, taken by collect().
    std::atomic<int> unsuitedBlock{0};
    std::atomic<bool> bass{false};
    std::atomic<float> crossover{kDefaultBassCrossoverHz}, subGain{1.0f};
    std::atomic<int> subChannel{0};

    // Control side: what was last loaded.
    mutable std::mutex control;
    DecoderDescription loaded;
    std::string loadedContent, refusal;
    std::shared_ptr<const BinauralDecoder> loadedBinaural;  // where the last loaded is one
    bool anyLoaded = false;
};

}  // namespace kivrig
