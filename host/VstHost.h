// The host side of the VST 2.4 interface: loads any plug-in file, hands it
// our host callback and drives it through its record and dispatcher. It
// knows nothing of any particular plug-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VstInterface.h"

namespace vsthost {

class Plugin;

// What the plug-in told the host through the callback, and on which thread.
struct HostEvent {
    enum Kind { Automate, BeginEdit, EndEdit, IOChanged, UpdateDisplay, SizeWindow };
    Kind kind;
    int32_t index;
    float value;  // Automate: the value; SizeWindow: the height
    std::thread::id thread{};
};

struct PinInfo {
    std::string label;
    int32_t flags = 0;
    int32_t arrangementType = 0;
    std::string shortLabel;
};

struct HostOptions {
    intptr_t version = 2400;  // answer to the version query; 0 plays a host too old
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    // Whether the process-level question is answered (audio on the thread
    // that processes, user elsewhere); false plays a host that answers 0.
    bool answersProcessLevel = true;
    // Answer begin-edit, automate and end-edit as a DAW's touch-mode
    // automation does, on the thread that called: a begin edit first reads
    // the parameter and sets it back (aligning the control with what the
    // automation plays, touchPlayback if given), an automate sets the value
    // on the plug-in again, an end edit reads it. Each answers 0.
    bool touchLikeADaw = false;
    std::optional<float> touchPlayback;
    // The host's own answer to a notice from the plug-in (io changed,
    // update display), called on the plug-in's thread once the notice is
    // recorded: a host that calls the plug-in again from inside the
    // callback, as some do.
    std::function<void(Plugin&, const HostEvent&)> answerNotice;
};

class Plugin {
public:
    // Loads the file and creates one instance. Null on failure, with the
    // reason in *error when given.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string* error = nullptr,
                                        const HostOptions& options = {});
    ~Plugin();  // closes the instance, then unloads the file
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* effect() { return effect_; }
    const AEffect& record() const { return *effect_; }
    const std::string& path() const { return path_; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // The usual start: open, sample rate, block size, mains on.
    void start(float sampleRate, int32_t blockSize);
    void open() { dispatch(effOpen); }
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void mains(bool on) { dispatch(effMainsChanged, 0, on ? 1 : 0); }

    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }
    std::string paramName(int32_t index) { return text(effGetParamName, index); }
    std::string paramLabel(int32_t index) { return text(effGetParamLabel, index); }
    std::string paramDisplay(int32_t index) { return text(effGetParamDisplay, index); }
    bool canBeAutomated(int32_t index) { return dispatch(effCanBeAutomated, index) != 0; }
    // The plug-in's answer to the parameter-properties question, if it has one.
    std::optional<VstParameterProperties> parameterProperties(int32_t index);

    void setProgram(int32_t index) { dispatch(effSetProgram, 0, index); }
    int32_t getProgram() { return static_cast<int32_t>(dispatch(effGetProgram)); }
    std::string programName() { return text(effGetProgramName, 0); }
    void setProgramName(const std::string& name);
    std::optional<std::string> programNameIndexed(int32_t index, int32_t category = -1);

    std::optional<PinInfo> inputProperties(int32_t index) { return pin(effGetInputProperties, index); }
    std::optional<PinInfo> outputProperties(int32_t index) { return pin(effGetOutputProperties, index); }

    std::optional<std::string> vendor() { return optionalText(effGetVendorString); }
    std::optional<std::string> product() { return optionalText(effGetProductString); }
    std::optional<std::string> effectName() { return optionalText(effGetEffectName); }
    int32_t vendorVersion() { return static_cast<int32_t>(dispatch(effGetVendorVersion)); }
    int32_t vstVersion() { return static_cast<int32_t>(dispatch(effGetVstVersion)); }
    int32_t category() { return static_cast<int32_t>(dispatch(effGetPlugCategory)); }
    int32_t tailSize() { return static_cast<int32_t>(dispatch(effGetTailSize)); }
    intptr_t canDo(const std::string& what);

    bool hasEditor() const { return (effect_->flags & effFlagsHasEditor) != 0; }
    bool canReplacing() const { return (effect_->flags & effFlagsCanReplacing) != 0; }
    // Also makes the calling thread this host's audio thread.
    void processReplacing(float** inputs, float** outputs, int32_t frames);

    // Host-side observations, in the order they arrived.
    std::vector<HostEvent> events() const;
    void clearEvents();
    float hostSampleRate() const { return sampleRate_; }
    int32_t hostBlockSize() const { return blockSize_; }

    // "ABCD" from a unique ID.
    static std::string fourCC(int32_t id);

private:
    Plugin(void* library, std::string path, const HostOptions& options);
    static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    intptr_t answerEdit(int32_t opcode, int32_t index, float opt);
    std::string text(int32_t opcode, int32_t index);
    std::optional<std::string> optionalText(int32_t opcode);
    std::optional<PinInfo> pin(int32_t opcode, int32_t index);
    void record(HostEvent event);
    intptr_t notice(HostEvent event);

    void* library_;
    std::string path_;
    AEffect* effect_ = nullptr;
    intptr_t version_;
    float sampleRate_;
    int32_t blockSize_;
    bool answersProcessLevel_;
    bool touchLikeADaw_;
    std::optional<float> touchPlayback_;
    std::function<void(Plugin&, const HostEvent&)> answerNotice_;
    std::atomic<std::thread::id> audioThread_{};
    mutable std::mutex eventsMutex_;
    std::vector<HostEvent> events_;
};

}  // namespace vsthost
