// The rig editor's view of the VST 2.4 effect: the parameters as the first
// edition's editor has them (VstEditorParameters: the user's changes through
// setParameterAutomated, gestures as the host's begin and end of an edit),
// the decoder that plays and the reason the last one was refused, the
// processor's meters, a file loaded on the editor's thread, and the
// per-output monitoring.
#pragma once

#include <memory>

#include "RigEditorModel.h"
#include "VstEditorParameters.h"

namespace vstrig {

class RigVstEffect;

class RigVstEditorModel final : public RigEditorModel {
public:
    explicit RigVstEditorModel(RigVstEffect& effect);

    float value(int index) override { return parameters.value(index); }
    void setByUser(int index, float v) override { parameters.setByUser(index, v); }
    void beginGesture(int index) override { parameters.beginGesture(index); }
    void endGesture(int index) override { parameters.endGesture(index); }
    void displayText(int index, char* text, std::size_t capacity) override
    {
        parameters.displayText(index, text, capacity);
    }

    int parameterIndex(RigParameter parameter) override;
    int parameterSteps(int index) override;
    std::shared_ptr<const kivrig::DecoderDescription> decoder() override;
    uint64_t revision() override;
    int latencySamples() override;
    double sampleRate() override;
    std::string figures() override;
    std::string refusal() override;
    kivrig::RigMeters& meters() override;
    void load(const std::string& path) override;
    std::vector<std::string> decoderFolders() override;
    bool muted(int output) override;
    void setMuted(int output, bool on) override;
    bool soloed(int output) override;
    void setSoloed(int output, bool on) override;
    bool noise(int output) override;
    void setNoise(int output, bool on) override;

private:
    RigVstEffect& effect;
    VstEditorParameters parameters;
    std::shared_ptr<const kivrig::DecoderDescription> shown;
    uint64_t shownChanges = ~uint64_t{0};
};

}  // namespace vstrig
