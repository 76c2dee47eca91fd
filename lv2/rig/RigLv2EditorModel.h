// The rig editor's view of the rig edition inside the LV2 UI. The plug-in
// lives in the host: the controls are the control ports (the user's changes
// sent as the host's port writes, a control's grab and release as the host's
// touch where it offers one, the host's port events shown); the decoder
// file, mute, solo and test noise go to the plug-in as patch:Set messages on
// its control port; what the plug-in tells on its notify port (the file
// that plays, the status of RigLv2Status.h) is shown. Where the host gives
// the UI the instance (RigLv2UiAccess.h) the meters are the plug-in's own
// and the decoder is taken from it; otherwise the meters stay at rest and
// the decoder is read from the file the plug-in names.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RigEditorModel.h"
#include "RigLv2Status.h"
#include "RigLv2UiAccess.h"
#include "RigParameters.h"

class AEffGUIEditor;

namespace lv2rig {

class RigLv2EditorModel final : public RigEditorModel {
public:
    struct Host {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        LV2_URID_Map* map = nullptr;       // required
        const LV2UI_Touch* touch = nullptr;  // may be null
        const RigUiAccess* access = nullptr;  // with instance, or both null
        LV2_Handle instance = nullptr;
    };
    explicit RigLv2EditorModel(const Host& host);
    ~RigLv2EditorModel() override;
    RigLv2EditorModel(const RigLv2EditorModel&) = delete;
    RigLv2EditorModel& operator=(const RigLv2EditorModel&) = delete;

    // The editor told of every control's change from now on (null: none).
    void attach(AEffGUIEditor* shownIn) { editor = shownIn; }
    // Asks the plug-in for its file and status (a patch:Get).
    void askPlugin();
    // The host's port_event: a control port's value, or an atom of the
    // notify port.
    void portEvent(uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    // Whether the meters are the plug-in's own.
    bool metersLive() const { return host.access != nullptr; }

    float value(int index) override;
    void setByUser(int index, float value) override;
    void beginGesture(int index) override;
    void endGesture(int index) override;
    void displayText(int index, char* text, std::size_t capacity) override;

    int parameterIndex(RigParameter parameter) override;
    int parameterSteps(int index) override;
    std::shared_ptr<const kivrig::DecoderDescription> decoder() override;
    uint64_t revision() override { return changes; }
    int latencySamples() override { return status.latency; }
    double sampleRate() override { return status.sampleRate; }
    std::string figures() override { return status.figures.data(); }
    std::string refusal() override { return status.refusal.data(); }
    kivrig::RigMeters& meters() override;
    void load(const std::string& path) override;
    std::vector<std::string> decoderFolders() override;
    bool muted(int output) override;
    void setMuted(int output, bool on) override;
    bool soloed(int output) override;
    void setSoloed(int output, bool on) override;
    bool noise(int output) override;
    void setNoise(int output, bool on) override;

private:
    void takeAtom(const LV2_Atom* atom);
    void sendMask(LV2_URID property, uint64_t mask);
    // A patch message of `kind` on the control port; value null for a patch:Get.
    void send(LV2_URID kind, LV2_URID property, const std::string* path, const int64_t* mask);
    // The decoder anew: from the instance, else read from the file named.
    void describe();

    Host host;
    AEffGUIEditor* editor = nullptr;
    RigStatusAtoms statusAtoms;
    struct {
        LV2_URID eventTransfer, object, blank, urid, path, patchSet, patchGet, property, value;
        LV2_URID decoderFile, mute, solo, noise;
    } u{};
    float values[productrig::kNumRigParams] = {};  // physical, as the ports hold them
    RigStatus status;
    std::string file;  // the decoder file the plug-in last named
    uint64_t changes = 1;
    uint64_t describedAt = 0;
    std::shared_ptr<const kivrig::DecoderDescription> shown;
    kivrig::RigMeters restingMeters;  // without the instance
    std::vector<uint8_t> message;     // the atom being sent
    LV2_Atom_Forge forge{};
};

}  // namespace lv2rig
