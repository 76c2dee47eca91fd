// The plug-in's window: the background image, five knobs, two switches and
// seven value displays, one control and one display per parameter, and in
// the centre a diagram of the layout and the decode's directivity. The
// editor listens to its controls and sends the user's changes, and the
// begin and end of each gesture, to the plug-in through EditorParameters,
// whichever format it runs in; every parameter change comes back through
// setParameter, and the controls then show the plug-in's own value.
#pragma once

#include "AEffGUIEditor.h"
#include "CControl.h"

class CBitmap;
class EditorParameters;
class CHorizontalSwitch;
class CParamDisplay;
class KivAnimKnob;
class KivLayoutDiagram;

class KivAmbiEditorJex : public AEffGUIEditor, public CControlListener {
public:
    // parameters: the plug-in as the editor sees it, used from open to
    // close (never while the editor is closed or destroyed). effect: the
    // VST 2.4 effect whose editor slot this editor fills, or null in a
    // format that has none.
    explicit KivAmbiEditorJex(EditorParameters& parameters, AudioEffect* effect = nullptr);
    ~KivAmbiEditorJex() override;

    // ptr: the host's parent window (null: an off-screen window). False if
    // no window could be opened.
    bool open(void* ptr) override;
    void close() override;
    void idle() override;
    // Safe on any thread: on the window thread it updates the control and
    // display of index at once; elsewhere the next idle does.
    void setParameter(int index, float value) override;
    void valueChanged(CControl* control) override;
    // A control's grab and release, passed on as a gesture.
    void beginEdit(long index) override;
    void endEdit(long index) override;

    // The control and display of a parameter while the window is open.
    CControl* controlOf(int index) const;
    CParamDisplay* displayOf(int index) const;

private:
    // The steps of open: the knobs and switches, then the value displays.
    void addControls();
    void addDisplays();
    void showParameter(int index);
    // The diagram follows the layout and the two patterns.
    void showDiagram();
    // The layout display's text: the plug-in's name of the layout in use.
    static void layoutName(float value, char* text, void* editorParameters);

    EditorParameters& parameters;

    KivAnimKnob* lowPatternKnob = nullptr;
    KivAnimKnob* highPatternKnob = nullptr;
    KivAnimKnob* cutoffKnob = nullptr;
    KivAnimKnob* distanceCompKnob = nullptr;
    KivAnimKnob* nfcDistanceKnob = nullptr;
    CHorizontalSwitch* seqSwitch = nullptr;
    CHorizontalSwitch* layoutSwitch = nullptr;
    CParamDisplay* lowPatternDisplay = nullptr;
    CParamDisplay* highPatternDisplay = nullptr;
    CParamDisplay* cutoffDisplay = nullptr;
    CParamDisplay* distanceCompDisplay = nullptr;
    CParamDisplay* nfcDistanceDisplay = nullptr;
    CParamDisplay* seqDisplay = nullptr;
    CParamDisplay* layoutDisplay = nullptr;
    KivLayoutDiagram* layoutDiagram = nullptr;
    CBitmap* backgroundBitmap = nullptr;
    CBitmap* knobBitmap = nullptr;
    CBitmap* seqBitmap = nullptr;
    CBitmap* layoutBitmap = nullptr;
};
