// The rig edition's window: the loaded decoder's rig from above and from
// the side, its name, order, method, latency and figures (and why a file
// was refused), the Load button with its file chooser, the edition's
// controls, and a meter with mute, solo and test-noise buttons per output.
// It talks to the plug-in only through RigEditorModel, whichever format it
// runs in. The idle timer moves the meters (from the model's atomics), picks
// up a new decoder or refusal, and polls the file chooser.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AEffGUIEditor.h"
#include "CControl.h"
#include "RigEditorModel.h"
#include "RigFileChooser.h"
#include "RigMeterBallistics.h"

class RigFolderChooser;
class RigInfoPanel;
class RigMeterBridge;
class RigParameterControl;
class RigSpeakerMap;
class RigTextButton;

class RigEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr CCoord kWidth = 960;
    static constexpr CCoord kHeight = 600;

    // model: the plug-in as the editor sees it, used from open to close.
    // effect: the VST 2.4 effect whose editor slot this fills, or null.
    explicit RigEditor(RigEditorModel& model, AudioEffect* effect = nullptr);
    ~RigEditor() override;

    bool open(void* ptr) override;
    void close() override;
    void idle() override;
    // Safe on any thread, as the first editor's is.
    void setParameter(int index, float value) override;
    void valueChanged(CControl* control) override;
    void beginEdit(long index) override;
    void endEdit(long index) override;

    // The clock the meters are timed by, in seconds (steady by default).
    void setClock(std::function<double()> now);

    // The views while the window is open (null otherwise).
    RigSpeakerMap* planView() const { return plan; }
    RigSpeakerMap* sideView() const { return side; }
    RigMeterBridge* meterBridge() const { return bridge; }
    RigInfoPanel* infoPanel() const { return info; }
    RigTextButton* loadButton() const { return load; }
    RigFolderChooser* folderChooser() const { return ownChooser; }
    RigParameterControl* controlOf(RigParameter parameter) const;
    const RigFileChooser& desktopChooser() const { return chooser; }
    const RigMeterBallistics& meterLevels() const { return levels; }

private:
    void addViews();
    void addControls();
    // A new decoder, refusal or monitoring state: every view shows it.
    void refresh();
    std::vector<std::string> outputLabels() const;
    void showParameter(int index);
    void startChoosing();
    void pollChoosers();
    static void parameterText(int index, char* text, void* model);

    RigEditorModel& model;
    std::function<double()> clock;
    double lastTick = -1.0;
    uint64_t shownRevision = 0;
    int shownOutputsInUse = -1;
    RigMeterBallistics levels;
    RigFileChooser chooser;

    RigSpeakerMap* plan = nullptr;
    RigSpeakerMap* side = nullptr;
    RigMeterBridge* bridge = nullptr;
    RigInfoPanel* info = nullptr;
    RigTextButton* load = nullptr;
    RigFolderChooser* ownChooser = nullptr;
    std::array<RigParameterControl*, kRigParameterCount> controls{};
};
