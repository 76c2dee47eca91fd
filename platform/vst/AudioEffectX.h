// The version 2 effect base: the questions that 2.x hosts ask (pins, names,
// identity, capabilities) with the interface's default answers.
#pragma once

#include "AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override;

    virtual int32_t processEvents(void* events);
    virtual bool canParameterBeAutomated(int32_t index);
    virtual bool string2parameter(int32_t index, char* text);
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties);
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties);
    virtual int32_t getPlugCategory();
    virtual bool setSpeakerArrangement(void* pluginInput, void* pluginOutput);
    virtual bool setBypass(bool onOff);
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual int32_t getVendorVersion();
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);
    virtual int32_t canDo(char* text);
    virtual int32_t getGetTailSize();
    // Fills properties and answers true where the parameter has any.
    virtual bool getParameterProperties(int32_t index, VstParameterProperties* properties);
    virtual int32_t getVstVersion();
    virtual bool beginSetProgram();
    virtual bool endSetProgram();
    virtual int32_t startProcess();
    virtual int32_t stopProcess();
    virtual bool setProcessPrecision(int32_t precision);

    // Tell the host that the user grabs / releases the control of a parameter.
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);
    virtual bool ioChanged();
    virtual bool updateDisplay();
    virtual bool sizeWindow(int32_t width, int32_t height);

    // Asks the host to read every parameter, display text and program name
    // again (updateDisplay), from any thread: at once where that is safe,
    // and on the audio thread, or while the host is still answering such a
    // request, at the next call that the host makes from another thread
    // (the editor's idle among them). Never waits, and never nests one
    // request inside the host's answer to another.
    void updateDisplayFromAnyThread();
    // The same request, sent only with the host's next call from a thread
    // other than the audio thread.
    void updateDisplayLater();

private:
    void sendPendingDisplayUpdate(int32_t opcode);
    void askHostToReadAgain();

    std::atomic<bool> displayUpdatePending{false};
    std::atomic<int> hostAnswering{0};  // requests the host is answering
};
