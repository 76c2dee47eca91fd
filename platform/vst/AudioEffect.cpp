/*
 * Joins the host's C interface to a C++ effect. The constructor fills cEffect with static entry
 * points and a pointer to the object; the dispatcher, parameter and replacing entries find the
 * object through instanceOf and call its methods. Requests to the host go the other way through
 * callHost, which answers 0 when there is no callback. The flags in cEffect announce what the
 * effect can do and are switched by small setters. The replacing entries also note their thread,
 * which onAudioThread uses when the host does not name the process level.
 */
#include "AudioEffect.h"

#include <pthread.h>

#include <charconv>
#include <cstring>

#include "AEffEditor.h"

namespace {

// A mark of the calling thread, distinct for every running thread: its
// thread pointer where the compiler reads that register (one instruction,
// no call: it is taken every block), otherwise the thread's own identity.
const void* threadMark()
{
#if defined(__x86_64__) || defined(__aarch64__)
    return __builtin_thread_pointer();
#else
    return reinterpret_cast<const void*>(pthread_self());
#endif
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, int32_t programs, int32_t params)
    : audioMaster(master), numPrograms(programs), numParams(params), cEffect{}
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // The static entries get back to the object through this address, so the effect must stay
    // where it was built.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    // Stays null until canDoubleReplacing(true) fills it in and sets the matching flag.
    cEffect.processDoubleReplacing = nullptr;
}

AudioEffect::~AudioEffect()
{
    // The effect owns the editor given to setEditor. An editor deleted elsewhere must first be
    // taken out with setEditor(nullptr), or it would be deleted twice.
    delete editor;
}

// clang-format off
intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // The general arguments change meaning with the opcode: a program number comes in value, a
    // parameter number in index, a sample rate in opt. Opcodes not listed answer 0.
    switch (opcode) {
    case effOpen:            open(); return 0;
    // The object ends here, so neither this method nor its caller may touch it afterwards; only
    // the 1 is passed on.
    case effClose:           close(); delete this; return 1;
    // A program number outside 0 to numPrograms - 1 is dropped, so setProgram needs no check for
    // calls that come this way.
    case effSetProgram:      if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value)); return 0;
    case effGetProgram:      return getProgram();
    case effSetProgramName:  setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName:  getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel:   getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName:    getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effSetSampleRate:   setSampleRate(opt); return 0;
    case effSetBlockSize:    setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:    if (value) resume(); else suspend(); return 0;
    case effEditGetRect:     return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:       if (editor) editor->close(); return 0;
    case effEditIdle:        if (editor) editor->idle(); return 0;
    case effGetChunk:        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default:                 return 0;
    }
}
// clang-format on

void AudioEffect::processDoubleReplacing(double**, double**, int32_t) {}
void AudioEffect::setParameter(int32_t, float) {}
float AudioEffect::getParameter(int32_t) { return 0.0f; }

void AudioEffect::setParameterAutomated(int32_t index, float value)
{
    // The effect takes the value before the host hears of it, so a host that reads the parameter
    // back during the callback gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgramName(char*) {}
// The text getters answer an empty string by default, so the host does not print an unwritten
// buffer.
void AudioEffect::getProgramName(char* name) { if (name) *name = '\0'; }
void AudioEffect::getParameterLabel(int32_t, char* label) { if (label) *label = '\0'; }
void AudioEffect::getParameterDisplay(int32_t, char* text) { if (text) *text = '\0'; }
void AudioEffect::getParameterName(int32_t, char* text) { if (text) *text = '\0'; }
int32_t AudioEffect::getChunk(void**, bool) { return 0; }
int32_t AudioEffect::setChunk(void*, int32_t, bool) { return 0; }

static void setFlag(AEffect& e, int32_t flag, bool state)
{
    if (state)
        e.flags |= flag;
    else
        e.flags &= ~flag;
}

void AudioEffect::canProcessReplacing(bool state) { setFlag(cEffect, effFlagsCanReplacing, state); }
void AudioEffect::canDoubleReplacing(bool state)
{
    setFlag(cEffect, effFlagsCanDoubleReplacing, state);
    // Pointer and flag change together, so a host that follows either one reaches the same
    // conclusion.
    cEffect.processDoubleReplacing = state ? processClassDoubleReplacing : nullptr;
}
void AudioEffect::programsAreChunks(bool state) { setFlag(cEffect, effFlagsProgramChunks, state); }

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    setFlag(cEffect, effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::getMasterVersion()
{
    // Asked with a null effect, where callHost passes cEffect.
    return audioMaster ? audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) : 0;
}

bool AudioEffect::onAudioThread()
{
    // The host's own answer comes first. Any other level, including the 0 that callHost gives
    // without a host, falls back to comparing this thread with the one that ran the latest block.
    switch (callHost(audioMasterGetCurrentProcessLevel)) {
    case kVstProcessLevelRealtime:
    case kVstProcessLevelPrefetch: return true;
    case kVstProcessLevelUser:
    case kVstProcessLevelOffline: return false;
    // Relaxed order is enough, since only the mark itself is compared and no other data is read on
    // the strength of it.
    default: return processThread.load(std::memory_order_relaxed) == threadMark();
    }
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// text must have room for maxLen characters and the terminator, thus one byte even if maxLen is
// zero or negative.
void AudioEffect::float2string(float value, char* text, int32_t maxLen)
{
    if (!text)
        return;
    if (maxLen <= 0) {
        *text = '\0';
        return;
    }
    char digits[64];
    // Without a precision this writes the shortest digits that read back as the same float, so
    // 0.1f gives 0.1. Two bytes are held back for a point and a zero.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 2, value, std::chars_format::fixed);
    if (ec != std::errc())
        end = digits;
    const auto length = static_cast<std::size_t>(end - digits);
    // The search for 'n' catches both nan and inf, which must not get a point.
    if (std::memchr(digits, '.', length) == nullptr && std::memchr(digits, 'n', length) == nullptr) {
        // Integer part, point, fraction digits: 2 shows as "2.0", 50 as "50."
        *end++ = '.';
        // Runs one character past maxLen at most, and the cut below removes it. With maxLen 8, 2
        // becomes "2.000000"; 0.5 already has its point and gets no zeros.
        while (end < digits + sizeof digits - 1 && end - digits <= maxLen)
            *end++ = '0';
    }
    std::size_t n = static_cast<std::size_t>(end - digits);
    // Extra digits are cut, not rounded: 0.987654 with maxLen 4 shows as "0.98".
    if (n > static_cast<std::size_t>(maxLen))
        n = static_cast<std::size_t>(maxLen);
    std::memcpy(text, digits, n);
    text[n] = '\0';
}

// The opcodes that dispatchEffectClass refuses when ptr is null. An opcode whose handler starts to
// use ptr has to be listed here to get that protection.
bool vstOpcodeTakesPointer(int32_t opcode)
{
    switch (opcode) {
    case effSetProgramName: case effGetProgramName: case effGetParamLabel:
    case effGetParamDisplay: case effGetParamName: case effEditGetRect: case effEditOpen:
    case effGetChunk: case effSetChunk: case effProcessEvents: case effString2Parameter:
    case effGetProgramNameIndexed: case effGetInputProperties: case effGetOutputProperties:
    case effSetSpeakerArrangement: case effGetEffectName: case effGetVendorString:
    case effGetProductString: case effCanDo: case effGetParameterProperties:
        return true;
    default:
        return false;
    }
}

static AudioEffect* instanceOf(AEffect* e)
{
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

intptr_t AudioEffect::dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt)
{
    AudioEffect* self = instanceOf(e);
    // Checked before the dispatcher, so its handlers for the listed opcodes are not reached with a
    // null ptr from the host.
    if (!self || (ptr == nullptr && vstOpcodeTakesPointer(opcode)))
        return 0;
    // No exception may unwind into the host: one that escapes (out of
    // memory) answers 0 instead.
    try {
        return self->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// The old accumulating entry: replacing processing is what this layer
// offers, so a host that still calls it gets nothing added to its buffers.
void AudioEffect::processClass(AEffect*, float**, float**, int32_t) {}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                        int32_t sampleFrames)
{
    if (AudioEffect* self = instanceOf(e)) {
        // Noted in every block, as a host may change threads, and before processing, so that
        // onAudioThread already knows this thread when it is called from within the block.
        self->processThread.store(threadMark(), std::memory_order_relaxed);
        self->processReplacing(inputs, outputs, sampleFrames);
    }
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                              int32_t sampleFrames)
{
    if (AudioEffect* self = instanceOf(e)) {
        // The same mark as for single precision, so onAudioThread works whichever entry the host
        // uses.
        self->processThread.store(threadMark(), std::memory_order_relaxed);
        self->processDoubleReplacing(inputs, outputs, sampleFrames);
    }
}

void AudioEffect::setParameterClass(AEffect* e, int32_t index, float value)
{
    // Calls setParameter and not setParameterAutomated, so a change made by the host is not
    // reported back to it.
    if (AudioEffect* self = instanceOf(e))
        self->setParameter(index, value);
}

float AudioEffect::getParameterClass(AEffect* e, int32_t index)
{
    AudioEffect* self = instanceOf(e);
    return self ? self->getParameter(index) : 0.0f;
}
