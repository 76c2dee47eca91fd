#include "KivAmbiDec_2o_GUI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AmbiDecoderClass.h"
#include "Identity.h"
#include "ParameterText.h"
#include "SpeakerLabels.h"

using vsttext::copyText;
using namespace product;

namespace {

bool isProgram(int32_t index) { return index >= 0 && index < kNumPrograms; }

}  // namespace

KivAmbiDec_1o_GUI::KivAmbiDec_1o_GUI(audioMasterCallback master)
    : AudioEffectX(master, kNumPrograms, kNumParams)
{
    setNumInputs(kNumInputs);
    setNumOutputs(kNumOutputs);
    canProcessReplacing(true);
    setUniqueID(kUniqueId);

    decoder = std::make_unique<KivAmbisonicDecoder>(kNumOfferedLayouts, DecList, kNumInputs,
                                                    kNumOutputs, getBlockSize());

    programs = std::make_unique<DecProgram[]>(kNumPrograms);
    for (int i = 0; i < kNumPrograms; ++i) {
        const ProgramPreset& preset = initialProgram(i);
        for (int p = 0; p < kNumParams; ++p)
            programs[i].values[p].store(preset.values[p], std::memory_order_relaxed);
        copyText(programs[i].name, preset.name, sizeof programs[i].name);
    }
    // Resolves to this class's setParameter: no editor exists yet, and no
    // host to tell.
    applyProgram(0);
}

// The engine goes first, then the programs; the platform base then deletes
// the editor.
KivAmbiDec_1o_GUI::~KivAmbiDec_1o_GUI()
{
    decoder.reset();
    programs.reset();
}

void KivAmbiDec_1o_GUI::resume() { decoder->resume(); }

void KivAmbiDec_1o_GUI::setSampleRate(float rate)
{
    AudioEffect::setSampleRate(rate);
    decoder->setFS(getSampleRate());
}

void KivAmbiDec_1o_GUI::setBlockSize(int32_t frames)
{
    AudioEffect::setBlockSize(frames);
    // The engine decodes longer blocks in pieces of its scratch: a host that
    // announces an absurd block size costs no more than this.
    decoder->setBlockSize(std::min(getBlockSize(), KivAmbisonicDecoder::kMaxScratchFrames));
}

void KivAmbiDec_1o_GUI::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    decoder->processReplacing(inputs, outputs, sampleFrames);
}

// A host-facing value stays within 0..1: a host that sends more is taken at
// the nearest end, and one that sends no number at all changes nothing.
void KivAmbiDec_1o_GUI::setParameter(int32_t index, float value)
{
    if (!isParameter(index) || !acceptHostValue(value))
        return;
    programs[getProgram()].values[index].store(value, std::memory_order_relaxed);
    apply(*decoder, index, value);
}

float KivAmbiDec_1o_GUI::getParameter(int32_t index)
{
    return isParameter(index) ? (*decoder.*parameter(index).get)() : 0.0f;
}

int32_t KivAmbiDec_1o_GUI::getProgram() { return AudioEffect::getProgram(); }

void KivAmbiDec_1o_GUI::applyProgram(int32_t program)
{
    AudioEffect::setProgram(program);
    for (int32_t i = 0; i < kNumParams; ++i)
        setParameter(i, static_cast<float>(programs[program].values[i].load(std::memory_order_relaxed)));
}

// The host's own controls show the new values only once it reads them
// again: a change of program tells it so, once, and reports no automation
// (the program in place asked for again changes nothing it could read).
// A host may answer that request with another program change, or make one
// from another thread meanwhile: such a call only records its program and
// returns, and the call that holds settingProgram applies the program last
// asked for before it lets go, so nothing nests and no program is applied
// half. Requests after the first go out with the host's next call.
void KivAmbiDec_1o_GUI::setProgram(int32_t program)
{
    if (!isProgram(program))
        return;
    askedProgram.store(program);
    bool told = false;
    while (!settingProgram.exchange(true)) {
        int32_t applied;
        do {
            applied = askedProgram.load();
            const bool changed = applied != getProgram();
            applyProgram(applied);
            if (changed) {
                if (told)
                    updateDisplayLater();
                else
                    updateDisplayFromAnyThread();
                told = true;
            }
        } while (askedProgram.load() != applied);
        settingProgram.store(false);
        // A program asked for between the last look and letting go.
        if (askedProgram.load() == applied)
            return;
    }
}

void KivAmbiDec_1o_GUI::setProgramName(char* name)
{
    copyText(programs[getProgram()].name, name, sizeof programs[0].name);
}

void KivAmbiDec_1o_GUI::getProgramName(char* name)
{
    const DecProgram& current = programs[getProgram()];
    if (std::strcmp(current.name, "Init") == 0) {
        char numbered[vsttext::kProgramNameBytes + 16];
        std::snprintf(numbered, sizeof numbered, "%s %d", current.name, getProgram() + 1);
        copyText(name, numbered, vsttext::kProgramNameBytes);
    } else {
        copyText(name, current.name, vsttext::kProgramNameBytes);
    }
}

bool KivAmbiDec_1o_GUI::getProgramNameIndexed(int32_t, int32_t index, char* text)
{
    if (!isProgram(index))
        return false;
    copyText(text, programs[index].name, vsttext::kProgramNameBytes);
    return true;
}

// A host that is told the step shows the positions of a choice and nothing
// between them. The range stays 0..1: a host reads integer limits as the
// range of the values it sends, and a switch as on or off.
bool KivAmbiDec_1o_GUI::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
    if (!isParameter(index) || !parameter(index).isChoice() || !properties)
        return false;
    const ParameterInfo& p = parameter(index);
    *properties = VstParameterProperties{};
    properties->flags = kVstParameterUsesFloatStep;
    properties->stepFloat = p.choiceValue(1);
    properties->smallStepFloat = properties->stepFloat;
    properties->largeStepFloat = properties->stepFloat;
    copyText(properties->label, p.name, sizeof properties->label);
    copyText(properties->shortLabel, p.shortName, sizeof properties->shortLabel);
    return true;
}

void KivAmbiDec_1o_GUI::getParameterName(int32_t index, char* text)
{
    if (isParameter(index))
        copyText(text, parameter(index).name, vsttext::kParamNameBytes);
}

void KivAmbiDec_1o_GUI::getParameterLabel(int32_t index, char* label)
{
    if (isParameter(index))
        copyText(label, parameter(index).label, vsttext::kParamLabelBytes);
}

// A choice shows the engine's name for it, whole; a number the physical
// value the engine uses, within the interface's display size.
void KivAmbiDec_1o_GUI::getParameterDisplay(int32_t index, char* text)
{
    if (!isParameter(index) || !text)
        return;
    const ParameterInfo& p = parameter(index);
    hostText(p, *decoder, text,
             p.isChoice() ? vsttext::kChoiceDisplayBytes : vsttext::kParamDisplayBytes);
}

bool KivAmbiDec_1o_GUI::getInputProperties(int32_t index, VstPinProperties* properties)
{
    const char* label = componentLabel(index);
    if (!label || !properties)
        return false;
    copyText(properties->label, label, vsttext::kPinLabelBytes);
    properties->flags = kVstPinIsActive;
    return true;
}

bool KivAmbiDec_1o_GUI::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    if (index < 0 || index >= kNumOutputs || !properties)
        return false;
    if (const char* label = speakerLabel(DecList[decoder->getiDec()], index))
        copyText(properties->label, label, vsttext::kPinLabelBytes);
    properties->flags = kVstPinIsActive;
    return true;
}

bool KivAmbiDec_1o_GUI::getVendorString(char* text)
{
    copyText(text, kVendor, vsttext::kVendorBytes);
    return true;
}
