/*
 * Puts three different decoders behind one block interface, so that a caller can pass separate
 * channel buffers through any of them without knowing which it has. Each constructor does the
 * complete setup, and the factories at the end hand out the result as an owning pointer. The
 * engine and plug-in stages replay the settings into their decoder and then pass blocks straight
 * on, while the rig stage may route its feeds through a buffer of its own. That buffer is sized at
 * construction, so the frames of a process() call must stay within the block size given there.
 */
#include "DecodeStage.h"

#include <algorithm>

#include "AmbiDecoderClass.h"
#include "Identity.h"
#include "VstHost.h"
#include "decode/RigDecoder.h"

namespace kivrender {

namespace {

// Writes a program parameter by parameter through the same apply() that the single values use, so
// whatever is applied later simply replaces it.
void applyProgram(KivAmbisonicDecoder& d, int program)
{
    const ProgramPreset& preset = initialProgram(program);
    for (int i = 0; i < kNumParams; ++i)
        apply(d, i, preset.values[i]);
}

class EngineStage : public DecodeStage {
public:
    EngineStage(DecShape shape, const DecodeSettings& settings, float rate, int block)
    {
        // A temporary store, set up just to learn the layout's channel counts, which the engine's
        // constructor needs.
        KivDecoderCoefs store;
        setupLayout(store, shape);
        // The counts never go below 5 in and 8 out: a layout with 3 inputs and 6 outputs still
        // gets 5 and 8. inputs() and outputs() report these raised counts, so the caller must
        // supply that many buffers.
        in_ = std::max(5, store.getInChannels());
        out_ = std::max(8, store.getOutChannels());
        engine_ = std::make_unique<KivAmbisonicDecoder>(1, &shape, in_, out_, block);
        applyProgram(*engine_, 0);
        engine_->setFS(rate);
        engine_->setBlockSize(block);
        // The program comes before the single values because it writes all parameters and would
        // overwrite them.
        applyProgram(*engine_, settings.program);
        for (const ParamValue& v : settings.values)
            apply(*engine_, v.index, v.value);
        engine_->resume();
    }
    int inputs() const override { return in_; }
    int outputs() const override { return out_; }
    void process(float** in, float** out, int frames) override
    {
        engine_->processReplacing(in, out, frames);
    }

private:
    std::unique_ptr<KivAmbisonicDecoder> engine_;
    int in_ = 0;
    int out_ = 0;
};

class PluginStage : public DecodeStage {
public:
    // Takes ownership of the plug-in. Processing is switched on last, when rate, block size and
    // values are already in place.
    PluginStage(std::unique_ptr<vsthost::Plugin> plugin, const DecodeSettings& settings,
                float rate, int block)
        : plugin_(std::move(plugin))
    {
        plugin_->open();
        plugin_->setSampleRate(rate);
        plugin_->setBlockSize(block);
        plugin_->setProgram(settings.program);
        for (const ParamValue& v : settings.values)
            plugin_->setParameter(v.index, v.value);
        plugin_->mains(true);
    }
    // This body runs before plugin_ is destroyed, so the plug-in is still there to be switched
    // off.
    ~PluginStage() override { plugin_->mains(false); }
    int inputs() const override { return plugin_->record().numInputs; }
    int outputs() const override { return plugin_->record().numOutputs; }
    void process(float** in, float** out, int frames) override
    {
        plugin_->processReplacing(in, out, frames);
    }

private:
    std::unique_ptr<vsthost::Plugin> plugin_;
};

// Feeds straight into the outputs where the routing is the speakers in
// order; otherwise through a block of feeds, copied to their outputs.
class RigStage : public DecodeStage {
public:
    RigStage(const kivrig::DecoderDescription& d, kivrig::Convention convention, int channels,
             float rate, int block, std::vector<int> routing)
        : routing_(std::move(routing))
    {
        kivrig::RigDecoderSetup setup;
        setup.input = convention;
        setup.inputChannels = channels;
        setup.sampleRate = rate;
        setup.maxBlock = block;
        decoder_.prepare(d, setup);
        const int speakers = decoder_.speakerCount();
        // Direct output needs one routing entry per speaker, each equal to its own position. With
        // three speakers {0, 1, 2} is direct, while {0, 2, 1} and {0, 1, 2, -1} go through feeds_.
        direct_ = static_cast<int>(routing_.size()) == speakers;
        for (int k = 0; direct_ && k < speakers; ++k)
            direct_ = routing_[static_cast<std::size_t>(k)] == k;
        if (!direct_) {
            // One run of block samples per speaker, speaker s starting at s * block. feeds_ must
            // not be resized afterwards, because feedPtrs_ points into it.
            feeds_.assign(static_cast<std::size_t>(speakers) * static_cast<std::size_t>(block), 0.0f);
            for (int s = 0; s < speakers; ++s)
                feedPtrs_.push_back(feeds_.data() + static_cast<std::size_t>(s) * static_cast<std::size_t>(block));
        }
    }
    int inputs() const override { return decoder_.inputChannels(); }
    int outputs() const override { return static_cast<int>(routing_.size()); }
    int latency() const override { return decoder_.latency(); }
    void process(float** in, float** out, int frames) override
    {
        if (direct_) {
            decoder_.process(in, out, frames);
            return;
        }
        decoder_.process(in, feedPtrs_.data(), frames);
        // Entries of 0 or more must be below the speaker count. A speaker named twice is copied to
        // both outputs, and one not named is decoded but not heard. Outputs without a speaker are
        // zeroed, since their buffers would otherwise keep their old content.
        for (std::size_t k = 0; k < routing_.size(); ++k) {
            const int s = routing_[k];
            if (s < 0)
                std::fill(out[k], out[k] + frames, 0.0f);
            else
                std::copy(feedPtrs_[static_cast<std::size_t>(s)], feedPtrs_[static_cast<std::size_t>(s)] + frames, out[k]);
        }
    }

private:
    kivrig::RigDecoder decoder_;
    std::vector<int> routing_;
    bool direct_ = true;
    std::vector<float> feeds_;
    std::vector<float*> feedPtrs_;
};

}  // namespace

std::unique_ptr<DecodeStage> engineStage(DecShape shape, const DecodeSettings& settings,
                                         float sampleRate, int blockSize)
{
    return std::make_unique<EngineStage>(shape, settings, sampleRate, blockSize);
}

std::unique_ptr<DecodeStage> pluginStage(std::unique_ptr<vsthost::Plugin> plugin,
                                         const DecodeSettings& settings, float sampleRate,
                                         int blockSize)
{
    return std::make_unique<PluginStage>(std::move(plugin), settings, sampleRate, blockSize);
}

std::unique_ptr<DecodeStage> rigStage(const kivrig::DecoderDescription& decoder,
                                      kivrig::Convention convention, int channels,
                                      float sampleRate, int blockSize, std::vector<int> routing)
{
    return std::make_unique<RigStage>(decoder, convention, channels, sampleRate, blockSize,
                                      std::move(routing));
}

bool isOurPlugin(vsthost::Plugin& plugin)
{
    const AEffect& e = plugin.record();
    return e.uniqueID == product::kUniqueId && e.numParams == kNumParams &&
           e.numInputs == product::kNumInputs && e.numOutputs == product::kNumOutputs;
}

}  // namespace kivrender
