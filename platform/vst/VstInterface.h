// The VST 2.4 binary interface as a host on Linux x86_64 sees it: the record
// that the entry point returns, the opcode and flag numbers, the side records.
// Names and numbers only; every offset is proved below.
#pragma once

#include <cstddef>
#include <cstdint>

// Declared ahead because the function types below take a pointer to the record, while the record
// itself holds members of those types.
struct AEffect;

using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                           intptr_t value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);

// The characters as bytes, first one highest: 0x56 is V, 0x73 is s, 0x74 is t and 0x50 is P.
constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

// Puts the first character in the top byte whatever the machine's byte order: 'A', 'B', 'C', 'D'
// gives 0x41424344.
constexpr int32_t fourCharCode(char a, char b, char c, char d)
{
    // Each character passes through unsigned char because plain char is signed on this platform: a
    // byte of 0x80 or more would widen with one bits and overwrite the higher bytes in the OR. The
    // shifts are done unsigned so that a high first byte does not overflow a signed int.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// Host and plug-in share this record by byte offset, so a member cannot be moved, resized or
// inserted without breaking hosts already built. The pointer after magic is aligned to 8, which
// leaves four bytes of padding at offset 4.
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // old accumulating entry
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    // Five 32-bit members from offset 40 end at 60; alignment to 8 moves this one to 64.
    intptr_t resvd1;  // the host's own
    intptr_t resvd2;  // the host's own
    // Latency in sample frames, which a host can use to line this effect up with other tracks.
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the record from 136 up to its full 192 bytes.
    char future[56];
};

// These prove places, not types: a member changed to another type of the same size, such as float
// for int32_t, would still pass.
static_assert(offsetof(AEffect, magic) == 0, "host-visible layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "host-visible layout");
static_assert(offsetof(AEffect, process) == 16, "host-visible layout");
static_assert(offsetof(AEffect, setParameter) == 24, "host-visible layout");
static_assert(offsetof(AEffect, getParameter) == 32, "host-visible layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "host-visible layout");
static_assert(offsetof(AEffect, numParams) == 44, "host-visible layout");
static_assert(offsetof(AEffect, numInputs) == 48, "host-visible layout");
static_assert(offsetof(AEffect, numOutputs) == 52, "host-visible layout");
static_assert(offsetof(AEffect, flags) == 56, "host-visible layout");
static_assert(offsetof(AEffect, resvd1) == 64, "host-visible layout");
static_assert(offsetof(AEffect, resvd2) == 72, "host-visible layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "host-visible layout");
static_assert(offsetof(AEffect, realQualities) == 84, "host-visible layout");
static_assert(offsetof(AEffect, offQualities) == 88, "host-visible layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "host-visible layout");
static_assert(offsetof(AEffect, object) == 96, "host-visible layout");
static_assert(offsetof(AEffect, user) == 104, "host-visible layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "host-visible layout");
static_assert(offsetof(AEffect, version) == 116, "host-visible layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "host-visible layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "host-visible layout");
static_assert(offsetof(AEffect, future) == 136, "host-visible layout");
// Catches a change in the length of the last array, which the offsets alone would miss.
static_assert(sizeof(AEffect) == 192, "host-visible layout");

// AEffect::flags
enum VstAEffectFlags : int32_t {
    // Separate bits, joined by OR: an editor with replacing processing gives 1 | 16 = 17.
    effFlagsHasEditor = 1,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Opcodes of the dispatcher (host to plug-in).
enum VstEffectOpcode : int32_t {
    // The numbering has gaps, so each value is written out. A name added after effGetParamName
    // without a value would become 9, not the next listed number, 10.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // The value argument gives the direction: 1 resumes processing and 0 suspends it.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    // This and effIdle may send a waiting display refresh without the audio thread check.
    effEditIdle = 19,
    // A nonzero index asks for the current program alone, 0 for the whole bank; the answer is the
    // size in bytes.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effSetEditKnobMode = 55,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Opcodes of the host callback (plug-in to host).
enum VstHostOpcode : int32_t {
    // Numbered apart from the dispatcher's opcodes: 42 is effSetSpeakerArrangement on the way in
    // but audioMasterUpdateDisplay on the way out.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    // The answer is one of the VstProcessLevel values below.
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    // Opens a user's gesture on the parameter in index; audioMasterEndEdit with the same index
    // closes it.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Answers to effGetPlugCategory; an effect that does not override getPlugCategory reports
// kPlugCategUnknown.
enum VstPlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
};

// Text limits of the interface, in bytes with the terminator.
constexpr std::size_t kVstMaxProgNameLen = 24;
// Seven characters and the terminator: "1000.00" just fits, "10000.00" does not.
constexpr std::size_t kVstMaxParamStrLen = 8;
constexpr std::size_t kVstMaxEffectNameLen = 32;
constexpr std::size_t kVstMaxVendorStrLen = 64;
constexpr std::size_t kVstMaxProductStrLen = 64;
// This and the two limits after it size arrays inside the records below, so a new value would
// shift later members and stop the build at the layout checks.
constexpr std::size_t kVstMaxLabelLen = 64;
constexpr std::size_t kVstMaxShortLabelLen = 8;
constexpr std::size_t kVstMaxCategLabelLen = 24;

// Bits for VstPinProperties::flags; an active pin of a stereo pair has 1 | 2 = 3.
enum VstPinPropertiesFlags : int32_t {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

// Describes one input or output. The texts lie inside the record rather than behind pointers, so
// no string has to outlive the call that fills it.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

static_assert(offsetof(VstPinProperties, label) == 0, "host-visible layout");
static_assert(offsetof(VstPinProperties, flags) == 64, "host-visible layout");
static_assert(offsetof(VstPinProperties, arrangementType) == 68, "host-visible layout");
static_assert(offsetof(VstPinProperties, shortLabel) == 72, "host-visible layout");
static_assert(offsetof(VstPinProperties, future) == 80, "host-visible layout");
static_assert(sizeof(VstPinProperties) == 128, "host-visible layout");

// The answer to effGetParameterProperties: how a host should step and group
// a parameter. Only the fields that the flags name are read; the value that
// crosses the interface stays normalised (0 to 1) whatever they say.
enum VstParameterFlags : int32_t {
    kVstParameterIsSwitch = 1,
    // Makes minInteger and maxInteger count.
    kVstParameterUsesIntegerMinMax = 2,
    // Makes the three float steps at the start of the record count.
    kVstParameterUsesFloatStep = 4,
    // Makes stepInteger and largeStepInteger count.
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    // Makes category, numParametersInCategory and categoryLabel count.
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

// The members pack without padding: three floats end at 12, the label at 76, five integers at 96
// and the short label at 104.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    // Four 16-bit members fill 104 to 112, so removing one would move categoryLabel.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

static_assert(offsetof(VstParameterProperties, stepFloat) == 0, "host-visible layout");
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4, "host-visible layout");
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8, "host-visible layout");
static_assert(offsetof(VstParameterProperties, label) == 12, "host-visible layout");
static_assert(offsetof(VstParameterProperties, flags) == 76, "host-visible layout");
static_assert(offsetof(VstParameterProperties, minInteger) == 80, "host-visible layout");
static_assert(offsetof(VstParameterProperties, maxInteger) == 84, "host-visible layout");
static_assert(offsetof(VstParameterProperties, stepInteger) == 88, "host-visible layout");
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92, "host-visible layout");
static_assert(offsetof(VstParameterProperties, shortLabel) == 96, "host-visible layout");
static_assert(offsetof(VstParameterProperties, displayIndex) == 104, "host-visible layout");
static_assert(offsetof(VstParameterProperties, category) == 106, "host-visible layout");
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108, "host-visible layout");
static_assert(offsetof(VstParameterProperties, reserved) == 110, "host-visible layout");
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112, "host-visible layout");
static_assert(offsetof(VstParameterProperties, future) == 136, "host-visible layout");
static_assert(sizeof(VstParameterProperties) == 152, "host-visible layout");

// Answers to audioMasterGetCurrentProcessLevel (0: the host does not say).
enum VstProcessLevel : int32_t {
    // Says nothing about the thread, so it must not be read as the user's; the thread mark in
    // AudioEffect serves this case.
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

// The editor's size for effEditGetRect, with top before left: 0, 0, 300, 400 is 400 wide and 300
// high.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

static_assert(sizeof(ERect) == 8, "host-visible layout");
// With the last of four 16-bit members at 6, there is no padding between them.
static_assert(offsetof(ERect, right) == 6, "host-visible layout");
