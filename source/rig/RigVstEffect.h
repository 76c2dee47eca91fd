// The rig edition as a VST 2.4 host sees it: 16 B-format inputs, 64
// outputs, the rig product's parameters, the installed decoders as its
// programs, and the decoder that plays saved in the chunk. The audio runs
// through the rig processor (RigPlayer): decoders are read and prepared on
// the thread that asks for them (the host's main thread, the editor's),
// never on the audio thread. Head tracking's receiver is started and
// stopped on those threads too (a change asked for on the audio thread
// waits for the host's next call from another); a port that cannot be
// listened on is reported on standard error and in the editor.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AudioEffectX.h"
#include "RigParameters.h"
#include "RigPrograms.h"
#include "tracking/HeadTrackingSwitch.h"

namespace vstrig {

class RigVstEditorModel;

class RigVstEffect : public AudioEffectX {
public:
    explicit RigVstEffect(audioMasterCallback master);
    ~RigVstEffect() override;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
    bool canParameterBeAutomated(int32_t index) override;

    // A program is an installed decoder: setting it loads the file.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;

    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    bool getInputProperties(int32_t index, VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getPlugCategory() override;

    // Control thread: the decoder file at path given to the processor; ""
    // when it plays, else the reason (also the processor's lastError()).
    std::string loadFile(const std::string& path);
    kivrig::RigPlayer& player() { return *processor; }
    // Counts every decoder taken or refused (the editor redraws then).
    uint64_t changes() const { return loads.load(std::memory_order_acquire); }
    // Per output, bit k for output k; any thread.
    uint64_t mutes() const { return muteMask.load(); }
    uint64_t solos() const { return soloMask.load(); }
    uint64_t noises() const { return noiseMask.load(); }
    void setMutes(uint64_t mask);
    void setSolos(uint64_t mask);
    void setNoises(uint64_t mask);

private:
    RigVstEffect(audioMasterCallback master, std::vector<productrig::RigProgram> installed);
    std::string loadText(const std::string& text, const std::string& origin);
    void applyAll();
    void showMeters(bool shown);
    void takeSessionProgram();
    // Work asked for on the audio thread, done at the host's next call from
    // another thread: a program to load, the latency to announce.
    void catchUp(int32_t opcode);
    // Head tracking as its parameters say (not on the audio thread).
    void applyTracking();

    std::vector<productrig::RigProgram> programs;
    std::unique_ptr<kivrig::RigPlayer> processor;
    std::atomic<float> values[productrig::kNumRigParams];  // physical
    std::atomic<int32_t> pendingProgram{-1};
    std::atomic<bool> pendingTracking{false};
    std::unique_ptr<kivrig::HeadTrackingSwitch> tracking;  // of the processor; under loading
    std::string trackingRefusal;  // why tracking last failed, under loading
    std::atomic<bool> latencyChanged{false};
    std::atomic<bool> editorOpen{false};  // the meters are measured while it is
    std::atomic<int32_t> reportedLatency{0};
    std::atomic<uint64_t> loads{0}, muteMask{0}, soloMask{0}, noiseMask{0};
    std::unique_ptr<RigVstEditorModel> editorModel;  // outlives the editor
    std::mutex loading;  // one load at a time (main thread, editor thread)
    std::string origin;  // the decoder's path or name, under loading
    std::vector<char> chunk;  // the last one handed to the host
};

}  // namespace vstrig
