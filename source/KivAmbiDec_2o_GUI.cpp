#include "KivAmbiDec_2o_GUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AmbiDecoderClass.h"
#include "SpeakerLabels.h"

using vsttext::copyText;

namespace {

struct ParamText {
    const char* name;
    const char* label;
};

constexpr ParamText kParams[kNumParams] = {
    {" Low F Pattern ", "ratio"},
    {" High F Pattern ", "ratio"},
    {" Cut off F ", "Hz"},
    {" Layout ", "layout"},
    {" Distance Comp", "Metres"},
    {"Encoded Speaker Distance (NFC)", "Metres"},
    {" Use Spatial EQ ", "Yes/No"},
};

bool isParam(int32_t index) { return index >= 0 && index < kNumParams; }
bool isProgram(int32_t index) { return index >= 0 && index < kNumPrograms; }

// A number in at most three characters, cut rather than rounded; from
// 1000 Hz the cut-off keeps its four integer digits.
void numberText(float value, char* text, int32_t maxLen = 3)
{
    char buffer[vsttext::kParamDisplayBytes];
    AudioEffect::float2string(value, buffer, maxLen);
    copyText(text, buffer, vsttext::kParamDisplayBytes);
}

}  // namespace

KivAmbiDec_1o_GUI::KivAmbiDec_1o_GUI(audioMasterCallback master)
    : AudioEffectX(master, kNumPrograms, kNumParams)
{
    setNumInputs(5);
    setNumOutputs(8);
    canProcessReplacing(true);
    setUniqueID(fourCharCode('Q', 'R', '2', 'B'));

    decoder = new KivAmbisonicDecoder(kNumOfferedLayouts, DecList, 5, 8, getBlockSize());

    programs = new DecProgram[kNumPrograms];
    for (int i = 0; i < kNumPrograms; ++i) {
        const KivProgramPreset& preset = initialProgram(i);
        for (int p = 0; p < kNumParams; ++p)
            programs[i].values[p].store(preset.values[p], std::memory_order_relaxed);
        copyText(programs[i].name, preset.name, sizeof programs[i].name);
    }
    // Resolves to this class's setParameter: no editor exists yet.
    setProgram(0);
}

KivAmbiDec_1o_GUI::~KivAmbiDec_1o_GUI()
{
    delete decoder;
    decoder = nullptr;
    delete[] programs;
    programs = nullptr;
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
    decoder->setBlockSize(std::min(getBlockSize(), kMaxScratchFrames));
}

void KivAmbiDec_1o_GUI::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    decoder->processReplacing(inputs, outputs, sampleFrames);
}

void KivAmbiDec_1o_GUI::applyToEngine(int32_t index, float value)
{
    switch (index) {
    case kParamLFPattern: decoder->setLPGain(value); break;
    case kParamHFPattern: decoder->setHPGain(value); break;
    case kParamCutOff: decoder->setFCut(value); break;
    case kParamLayout: decoder->setDec(value); break;
    case kParamDistanceComp: decoder->setDistComp(value); break;
    case kParamNFCDistance: decoder->setNFC(value); break;
    case kParamSpatialEQ: decoder->setSEQ(value); break;
    default: break;
    }
}

// A host-facing value stays within 0..1: a host that sends more is taken at
// the nearest end, and one that sends no number at all changes nothing.
void KivAmbiDec_1o_GUI::setParameter(int32_t index, float value)
{
    if (!isParam(index) || std::isnan(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    programs[getProgram()].values[index].store(value, std::memory_order_relaxed);
    applyToEngine(index, value);
}

float KivAmbiDec_1o_GUI::getParameter(int32_t index)
{
    switch (index) {
    case kParamLFPattern: return decoder->getLPGain();
    case kParamHFPattern: return decoder->getHPGain();
    case kParamCutOff: return decoder->getFCut();
    case kParamLayout: return decoder->getDec();
    case kParamDistanceComp: return decoder->getDistComp();
    case kParamNFCDistance: return decoder->getNFC();
    case kParamSpatialEQ: return decoder->getSEQ();
    default: return 0.0f;
    }
}

int32_t KivAmbiDec_1o_GUI::getProgram() { return AudioEffect::getProgram(); }

void KivAmbiDec_1o_GUI::setProgram(int32_t program)
{
    if (!isProgram(program))
        return;
    AudioEffect::setProgram(program);
    for (int32_t i = 0; i < kNumParams; ++i)
        setParameter(i, static_cast<float>(programs[program].values[i].load(std::memory_order_relaxed)));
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

void KivAmbiDec_1o_GUI::getParameterName(int32_t index, char* text)
{
    if (isParam(index))
        copyText(text, kParams[index].name, vsttext::kParamNameBytes);
}

void KivAmbiDec_1o_GUI::getParameterLabel(int32_t index, char* label)
{
    if (isParam(index))
        copyText(label, kParams[index].label, vsttext::kParamLabelBytes);
}

void KivAmbiDec_1o_GUI::getParameterDisplay(int32_t index, char* text)
{
    switch (index) {
    case kParamLFPattern: numberText(decoder->getLPGainDisplay(), text); break;
    case kParamHFPattern: numberText(decoder->getHPGainDisplay(), text); break;
    case kParamCutOff: {
        const float hz = decoder->getFCutDisplay();
        numberText(hz, text, hz >= 1000.0f ? 4 : 3);
        break;
    }
    case kParamLayout: copyText(text, decoder->getDecDisplay(), vsttext::kParamDisplayBytes); break;
    case kParamDistanceComp:
        if (decoder->getDistCompDisplay() == 8.0f)
            copyText(text, "None", vsttext::kParamDisplayBytes);
        else
            numberText(decoder->getDistCompDisplay(), text);
        break;
    case kParamNFCDistance:
        if (decoder->getNFCDisplay() == 8.0f)
            copyText(text, "No NFC", vsttext::kParamDisplayBytes);
        else
            numberText(decoder->getNFCDisplay(), text);
        break;
    case kParamSpatialEQ: copyText(text, decoder->getSEQDisplay(), vsttext::kParamDisplayBytes); break;
    default: break;
    }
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
    if (index < 0 || index >= 8 || !properties)
        return false;
    if (const char* label = speakerLabel(DecList[decoder->getiDec()], index))
        copyText(properties->label, label, vsttext::kPinLabelBytes);
    properties->flags = kVstPinIsActive;
    return true;
}

bool KivAmbiDec_1o_GUI::getVendorString(char* text)
{
    copyText(text, "Quelmar", vsttext::kVendorBytes);
    return true;
}
