// The effect as the host sees it: five B-format inputs, eight speaker feeds,
// seven parameters and three programs, all forwarded to the decoder engine.
#pragma once

#include <atomic>
#include <memory>

#include "AudioEffectX.h"
#include "Programs.h"
#include "VstText.h"

class KivAmbisonicDecoder;

// One program: the seven normalised values and a name.
struct DecProgram {
    std::atomic<double> values[product::kNumParams];
    char name[vsttext::kProgramNameBytes];
};

class KivAmbiDec_1o_GUI : public AudioEffectX {
public:
    explicit KivAmbiDec_1o_GUI(audioMasterCallback audioMaster);
    ~KivAmbiDec_1o_GUI() override;

    void resume() override;
    void setSampleRate(float sampleRate) override;
    void setBlockSize(int32_t blockSize) override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    int32_t getProgram() override;
    // Applies the program's values, then asks the host to read them. A
    // program asked for while one is being set (by the host's answer to
    // that request, or from another thread) is applied by the call under
    // way before it returns: the last program asked for is in place, whole.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    // The choices step through their positions; the continuous parameters
    // have no properties.
    bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
    bool getInputProperties(int32_t index, VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    bool getVendorString(char* text) override;

    // The engine, for the editor and for tests inside the plug-in.
    KivAmbisonicDecoder* getDecoder() { return decoder.get(); }

protected:
    void applyProgram(int32_t program);

    std::unique_ptr<DecProgram[]> programs;
    std::unique_ptr<KivAmbisonicDecoder> decoder;

private:
    std::atomic<int32_t> askedProgram{0};     // the program last asked for
    std::atomic<bool> settingProgram{false};  // a setProgram call is applying
};
