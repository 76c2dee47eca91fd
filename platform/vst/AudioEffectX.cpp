/*
 * Answers the version 2 opcodes by calling virtuals that an effect overrides, turns their bool
 * answers into 1 or 0, and passes other opcodes to the base dispatcher. Around that runs a
 * deferred display refresh: a request that cannot go out at once is left in an atomic flag, and
 * later dispatcher calls try to send it before doing their own work. A count of the requests the
 * host is answering keeps one from being sent inside another.
 */
#include "AudioEffectX.h"

#include "AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback master, int32_t programs, int32_t params)
    : AudioEffect(master, programs, params)
{
}

// clang-format off
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto* text = static_cast<char*>(ptr);
    auto* pin = static_cast<VstPinProperties*>(ptr);
    auto* properties = static_cast<VstParameterProperties*>(ptr);
    // Stands ahead of the switch so that an opcode handled by the base can carry a waiting refresh
    // too.
    sendPendingDisplayUpdate(opcode);
    switch (opcode) {
    case effProcessEvents:          return processEvents(ptr);
    case effCanBeAutomated:         return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:       return string2parameter(index, text) ? 1 : 0;
    // The category travels in value and the program in index, so the two change places here.
    case effGetProgramNameIndexed:  return getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case effGetInputProperties:     return getInputProperties(index, pin) ? 1 : 0;
    case effGetOutputProperties:    return getOutputProperties(index, pin) ? 1 : 0;
    case effGetPlugCategory:        return getPlugCategory();
    case effSetSpeakerArrangement:  return setSpeakerArrangement(reinterpret_cast<void*>(value), ptr) ? 1 : 0;
    case effSetBypass:              return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:          return getEffectName(text) ? 1 : 0;
    case effGetVendorString:        return getVendorString(text) ? 1 : 0;
    case effGetProductString:       return getProductString(text) ? 1 : 0;
    case effGetVendorVersion:       return getVendorVersion();
    case effVendorSpecific:         return vendorSpecific(index, value, ptr, opt);
    case effCanDo:                  return canDo(text);
    case effGetTailSize:            return getGetTailSize();
    case effGetParameterProperties: return getParameterProperties(index, properties) ? 1 : 0;
    case effGetVstVersion:          return getVstVersion();
    case effBeginSetProgram:        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:          return endSetProgram() ? 1 : 0;
    case effStartProcess:           return startProcess();
    case effStopProcess:            return stopProcess();
    // Without an editor the answer is 0 and nothing is called.
    case effSetEditKnobMode:        return editor && editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
    case effSetProcessPrecision:    return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
    default:                        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
// clang-format on

int32_t AudioEffectX::processEvents(void*) { return 0; }
bool AudioEffectX::canParameterBeAutomated(int32_t) { return true; }
bool AudioEffectX::string2parameter(int32_t, char*) { return false; }
bool AudioEffectX::getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
bool AudioEffectX::getInputProperties(int32_t, VstPinProperties*) { return false; }
bool AudioEffectX::getOutputProperties(int32_t, VstPinProperties*) { return false; }
int32_t AudioEffectX::getPlugCategory() { return kPlugCategUnknown; }
bool AudioEffectX::setSpeakerArrangement(void*, void*) { return false; }
bool AudioEffectX::setBypass(bool) { return false; }
bool AudioEffectX::getEffectName(char*) { return false; }
bool AudioEffectX::getVendorString(char*) { return false; }
bool AudioEffectX::getProductString(char*) { return false; }
int32_t AudioEffectX::getVendorVersion() { return 0; }
intptr_t AudioEffectX::vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
int32_t AudioEffectX::canDo(char*) { return 0; }
int32_t AudioEffectX::getGetTailSize() { return 0; }
bool AudioEffectX::getParameterProperties(int32_t, VstParameterProperties*) { return false; }
int32_t AudioEffectX::getVstVersion() { return 2400; }
bool AudioEffectX::beginSetProgram() { return false; }
bool AudioEffectX::endSetProgram() { return false; }
int32_t AudioEffectX::startProcess() { return 0; }
int32_t AudioEffectX::stopProcess() { return 0; }
bool AudioEffectX::setProcessPrecision(int32_t) { return false; }

bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }
bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
bool AudioEffectX::sizeWindow(int32_t width, int32_t height)
{
    // Width goes out in the index argument and height in value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

void AudioEffectX::updateDisplayFromAnyThread()
{
    // With the count at 1, a call made from within the host's answer only sets the flag and
    // returns.
    if (onAudioThread() || hostAnswering.load() > 0)
        updateDisplayLater();
    else
        askHostToReadAgain();
}

void AudioEffectX::updateDisplayLater()
{
    // One flag stands for any number of requests: ten calls before the host's next one lead to a
    // single refresh. The release store pairs with the acquire load in sendPendingDisplayUpdate,
    // so what was written before the request is visible to the thread that sends it.
    displayUpdatePending.store(true, std::memory_order_release);
}

void AudioEffectX::askHostToReadAgain()
{
    // The destructor lowers the count on every way out, an exception included. A count stays right
    // with two threads in here: the first to leave takes it from 2 to 1, still above 0.
    struct Answering {
        std::atomic<int>& count;
        explicit Answering(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
        ~Answering() { count.fetch_sub(1); }
    } answering(hostAnswering);
    updateDisplay();
}

// The editor's idle and the old idle come from the host's user interface by
// the interface's own rules; any other call only once it is clear of the
// audio thread, and of the host's answer to a request. A closing instance
// has nothing left to show.
void AudioEffectX::sendPendingDisplayUpdate(int32_t opcode)
{
    // Returning here leaves a set flag as it is, so a request held back by the count waits for a
    // later call.
    if (opcode == effClose || !displayUpdatePending.load(std::memory_order_acquire) ||
        hostAnswering.load() > 0)
        return;
    if (opcode != effEditIdle && opcode != effIdle && onAudioThread())
        return;
    // The exchange claims the request: if two threads both saw the flag set, only one gets true
    // back. Clearing before asking matters as well, since a request made during the host's answer
    // sets the flag again and is sent later; clearing afterwards would lose it.
    if (displayUpdatePending.exchange(false, std::memory_order_acq_rel))
        askHostToReadAgain();
}
