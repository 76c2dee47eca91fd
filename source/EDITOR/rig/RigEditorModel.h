// What the rig edition's editor needs of the plug-in, in whichever format it
// runs: the parameters as every editor has them (EditorParameters), and
// beside them the loaded decoder (its speakers, name, order, method, latency
// and figures), the reason the last file was refused, the output meters, and
// the monitoring commands: load a file, mute, solo and test noise per output.
//
// Outputs are numbered from 0 (a speaker on channel c feeds output c - 1).
// Every call comes from the editor's window thread; only the meters are
// written elsewhere (the audio thread), and the editor only reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DecoderDescription.h"
#include "EditorParameters.h"
#include "decode/RigMeters.h"

// The controls of the rig edition; the plug-in's table says where each is.
enum class RigParameter {
    InputConvention,  // AmbiX (ACN/SN3D), ACN/N3D, FuMa
    MasterGain,
    BassManagement,  // off or on
    BassFrequency,   // the crossover to the subwoofer, 40 to 200 Hz
    SubGain,
    SubChannel,
};
constexpr int kRigParameterCount = 6;

class RigEditorModel : public EditorParameters {
public:
    // The index of a control in the plug-in's parameter table, -1 if it has none.
    virtual int parameterIndex(RigParameter parameter) = 0;
    // The number of values a parameter takes (2 for a switch), 0 if continuous.
    virtual int parameterSteps(int index) = 0;

    // The decoder playing now, null before the first one.
    virtual std::shared_ptr<const kivrig::DecoderDescription> decoder() = 0;
    // Changes whenever anything below the meters changes (a new decoder, a
    // refusal, a mute or solo from elsewhere); the editor redraws then.
    virtual uint64_t revision() = 0;
    // The decoder's latency in samples at the plug-in's sample rate.
    virtual int latencySamples() = 0;
    virtual double sampleRate() = 0;
    // The design's figures as lines of text (empty where the file has none).
    virtual std::string figures() = 0;
    // Why the last file asked for was refused ("file: reason"), empty when it
    // was taken; the decoder before it keeps playing.
    virtual std::string refusal() = 0;

    // Written by the audio thread once per block; the editor takes the peaks.
    virtual kivrig::RigMeters& meters() = 0;

    // Starts loading a decoder file; the answer comes through revision().
    virtual void load(const std::string& path) = 0;
    // The folders where installed decoders are, in the order to list them.
    virtual std::vector<std::string> decoderFolders() = 0;

    virtual bool muted(int output) = 0;
    virtual void setMuted(int output, bool on) = 0;
    virtual bool soloed(int output) = 0;
    virtual void setSoloed(int output, bool on) = 0;
    // Pink test noise on one output (off at start, never saved as on).
    virtual bool noise(int output) = 0;
    virtual void setNoise(int output, bool on) = 0;

protected:
    RigEditorModel() = default;
    RigEditorModel(const RigEditorModel&) = default;
    RigEditorModel& operator=(const RigEditorModel&) = default;
};
