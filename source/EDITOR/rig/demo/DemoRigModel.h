// A stand-in rig edition for the editor's demonstration program: decoder
// files read with the rig module's readers (a file that cannot be used is
// refused, and the decoder before it stays), the six controls held here,
// and meters fed with made-up levels (silent where muted or not soloed,
// steady where test noise plays) as an audio thread would feed them.
#pragma once

#include <array>
#include <random>
#include <vector>

#include "RigEditorModel.h"

class DemoRigModel : public RigEditorModel {
public:
    explicit DemoRigModel(std::vector<std::string> folders);

    int parameterIndex(RigParameter p) override { return static_cast<int>(p); }
    int parameterSteps(int index) override;
    float value(int index) override;
    void setByUser(int index, float value) override;
    void beginGesture(int) override {}
    void endGesture(int) override {}
    void displayText(int index, char* text, std::size_t capacity) override;

    std::shared_ptr<const kivrig::DecoderDescription> decoder() override { return playing; }
    uint64_t revision() override { return changes; }
    int latencySamples() override { return latency; }
    double sampleRate() override { return kRate; }
    std::string figures() override { return figureText; }
    std::string refusal() override { return refusalText; }
    kivrig::RigMeters& meters() override { return levels; }
    void load(const std::string& path) override;
    std::vector<std::string> decoderFolders() override { return folders; }

    bool muted(int o) override { return flag(mutes, o); }
    void setMuted(int o, bool on) override { set(mutes, o, on); }
    bool soloed(int o) override { return flag(solos, o); }
    void setSoloed(int o, bool on) override { set(solos, o, on); }
    bool noise(int o) override { return flag(noises, o); }
    void setNoise(int o, bool on) override { set(noises, o, on); }

    // One block of made-up output, written to the meters.
    void play();

private:
    static constexpr double kRate = 48000.0;
    using Flags = std::array<bool, kivrig::RigMeters::kMaxOutputs>;
    static bool flag(const Flags& f, int o)
    {
        return o >= 0 && o < static_cast<int>(f.size()) && f[static_cast<std::size_t>(o)];
    }
    void set(Flags& f, int o, bool on);

    std::vector<std::string> folders;
    std::shared_ptr<const kivrig::DecoderDescription> playing;
    std::string figureText, refusalText;
    int latency = 0;
    uint64_t changes = 1;
    std::array<float, kRigParameterCount> values{0.0f, 2.0f / 3.0f, 0.0f, 0.25f, 0.5f, 0.0f};
    Flags mutes{}, solos{}, noises{};
    std::array<float, kivrig::RigMeters::kMaxOutputs> loudness{};
    kivrig::RigMeters levels;
    std::mt19937 random{7};
};
