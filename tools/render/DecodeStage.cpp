#include "DecodeStage.h"

#include <algorithm>

#include "AmbiDecoderClass.h"
#include "Identity.h"
#include "VstHost.h"

namespace kivrender {

namespace {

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
        KivDecoderCoefs store;
        setupLayout(store, shape);
        in_ = std::max(5, store.getInChannels());
        out_ = std::max(8, store.getOutChannels());
        engine_ = std::make_unique<KivAmbisonicDecoder>(1, &shape, in_, out_, block);
        applyProgram(*engine_, 0);
        engine_->setFS(rate);
        engine_->setBlockSize(block);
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

bool isOurPlugin(vsthost::Plugin& plugin)
{
    const AEffect& e = plugin.record();
    return e.uniqueID == product::kUniqueId && e.numParams == kNumParams &&
           e.numInputs == product::kNumInputs && e.numOutputs == product::kNumOutputs;
}

}  // namespace kivrender
