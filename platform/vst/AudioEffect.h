// The version 1 effect base: owns the AEffect record that the host holds,
// turns the host's calls into virtual operations, and keeps the stream
// settings (sample rate, block size), the current program and the editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "VstInterface.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { blockSize = frames; }
    virtual float getSampleRate() const { return sampleRate; }
    virtual int32_t getBlockSize() const { return blockSize; }

    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames);

    virtual void setParameter(int32_t index, float value);
    virtual float getParameter(int32_t index);
    // setParameter, then tells the host that the user changed the value.
    virtual void setParameterAutomated(int32_t index, float value);

    virtual int32_t getProgram() { return curProgram.load(std::memory_order_relaxed); }
    virtual void setProgram(int32_t program) { curProgram.store(program, std::memory_order_relaxed); }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(int32_t index, char* label);
    virtual void getParameterDisplay(int32_t index, char* text);
    virtual void getParameterName(int32_t index, char* text);
    virtual int32_t getChunk(void** data, bool isPreset);
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);

    virtual void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    virtual void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }
    virtual void canProcessReplacing(bool state);
    virtual void canDoubleReplacing(bool state);
    virtual void programsAreChunks(bool state);

    // Registers the editor in the editor slot and sets the has-editor flag;
    // the base deletes it when the effect is destroyed.
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }

    AEffect* getAeffect() { return &cEffect; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }
    // The host's answer to the version query (0 for no host or a host too old).
    virtual intptr_t getMasterVersion();

    // Whether the calling thread is one that must not wait: the host's
    // audio (or prefetch) thread as the host answers the process-level
    // question, or, from a host that does not answer it, the thread that ran
    // the last block. Neither locks nor allocates.
    bool onAudioThread();

    // Decimal text of value: integer digits, a point, fraction digits, cut
    // (never rounded) to maxLen characters. The fraction digits are those of
    // the shortest decimal that reads back as the same float, so 1.4f shows
    // as 1.4. text must hold maxLen + 1 bytes.
    static void float2string(float value, char* text, int32_t maxLen);

protected:
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    std::atomic<int32_t> curProgram{0};
    AEffect cEffect;

private:
    static_assert(std::atomic<const void*>::is_always_lock_free);
    // The mark of the thread that ran the last block (written by every
    // block, read by onAudioThread).
    std::atomic<const void*> processThread{nullptr};

    static intptr_t dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                        void* ptr, float opt);
    static void processClass(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames);
    static void processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                      int32_t sampleFrames);
    static void processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                            int32_t sampleFrames);
    static void setParameterClass(AEffect* e, int32_t index, float value);
    static float getParameterClass(AEffect* e, int32_t index);
};

// True for the opcodes whose pointer argument is read or written; the
// dispatcher answers 0 to such a call with a null pointer.
bool vstOpcodeTakesPointer(int32_t opcode);
