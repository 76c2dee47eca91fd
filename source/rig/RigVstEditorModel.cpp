/*
 * Answers the rig editor's questions from the effect and its player, and passes the editor's
 * changes on to the effect. The one thing it caches is a copy of the decoder description, renewed
 * when the effect's change count moves. The per-output switches read the effect's whole 64-bit
 * mask, alter one bit and hand the mask back.
 */
#include "RigVstEditorModel.h"

#include <cstdlib>

#include "RigParameters.h"
#include "RigPrograms.h"
#include "RigVstEffect.h"
#include "decode/RigPlayer.h"

namespace vstrig {

namespace {

uint64_t bit(int output)
{
    // An output outside 0 to 63 gives no bit: a shift by 64 or more is undefined, and an empty
    // mask makes the getters say false and the setters change nothing.
    return output >= 0 && output < 64 ? uint64_t{1} << output : 0;
}

uint64_t with(uint64_t mask, int output, bool on)
{
    return on ? mask | bit(output) : mask & ~bit(output);
}

}  // namespace

RigVstEditorModel::RigVstEditorModel(RigVstEffect& e) : effect(e), parameters(e) {}

int RigVstEditorModel::parameterIndex(RigParameter parameter)
{
    switch (parameter) {
    case RigParameter::InputConvention: return productrig::kParamInput;
    case RigParameter::MasterGain: return productrig::kParamGain;
    case RigParameter::BassManagement: return productrig::kParamBass;
    case RigParameter::BassFrequency: return productrig::kParamCrossover;
    case RigParameter::SubGain: return productrig::kParamSubGain;
    case RigParameter::SubChannel: return productrig::kParamSubChannel;
    }
    return -1;
}

int RigVstEditorModel::parameterSteps(int index)
{
    if (index < 0 || index >= productrig::kNumRigParams)
        return 0;
    const productrig::RigParameterInfo& p = productrig::rigParameter(index);
    if (p.isChoice())
        return p.steps;
    // Both ends of an integer range count, so 1 to 4 gives 4 steps; 0 stands for a continuous
    // parameter, as it does for an unknown index.
    return p.integer ? static_cast<int>(p.max - p.min) + 1 : 0;
}

std::shared_ptr<const kivrig::DecoderDescription> RigVstEditorModel::decoder()
{
    // The count is read before the description, so a decoder taken in between is fetched at the
    // next call. shownChanges starts with all bits set, which differs from a count of 0, so the
    // first call fills shown.
    const uint64_t now = effect.changes();
    if (now != shownChanges) {
        shownChanges = now;
        shown = effect.player().hasDecoder()
                    ? std::make_shared<const kivrig::DecoderDescription>(effect.player().description())
                    : nullptr;
    }
    return shown;
}

uint64_t RigVstEditorModel::revision() { return effect.changes(); }
int RigVstEditorModel::latencySamples() { return effect.player().latency(); }
double RigVstEditorModel::sampleRate() { return effect.player().sampleRate(); }

std::string RigVstEditorModel::figures()
{
    const auto d = decoder();
    return d ? d->description : std::string();
}

std::string RigVstEditorModel::refusal() { return effect.player().lastError(); }
kivrig::RigMeters& RigVstEditorModel::meters() { return effect.player().meters(); }
void RigVstEditorModel::load(const std::string& path) { effect.loadFile(path); }

std::vector<std::string> RigVstEditorModel::decoderFolders()
{
    return productrig::decoderFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                      std::getenv("XDG_DATA_DIRS"));
}

bool RigVstEditorModel::muted(int output) { return (effect.mutes() & bit(output)) != 0; }
void RigVstEditorModel::setMuted(int output, bool on)
{
    effect.setMutes(with(effect.mutes(), output, on));
}
bool RigVstEditorModel::soloed(int output) { return (effect.solos() & bit(output)) != 0; }
void RigVstEditorModel::setSoloed(int output, bool on)
{
    effect.setSolos(with(effect.solos(), output, on));
}
bool RigVstEditorModel::noise(int output) { return (effect.noises() & bit(output)) != 0; }
void RigVstEditorModel::setNoise(int output, bool on)
{
    effect.setNoises(with(effect.noises(), output, on));
}

}  // namespace vstrig
