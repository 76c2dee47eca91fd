// What the editor needs of the plug-in, in whichever format it runs: the
// value each parameter holds, the user's changes, the begin and end of a
// gesture on a control, and the plug-in's display text of a parameter.
// Values are normalised (0 to 1) and parameters are numbered as in the
// product's parameter table. Each format's shell implements this once; the
// editor knows nothing else of the plug-in.
//
// Every call comes from the editor's window thread.
#pragma once

#include <cstddef>

class EditorParameters {
public:
    virtual ~EditorParameters() = default;

    // The value the plug-in holds for index now (after its own mapping).
    virtual float value(int index) = 0;
    // The user set index to value on a control. The plug-in takes it, tells
    // its host, and tells the editor of the change (setParameter) before
    // this returns where it can.
    virtual void setByUser(int index, float value) = 0;
    // The user grabs and releases the control of index.
    virtual void beginGesture(int index) = 0;
    virtual void endGesture(int index) = 0;
    // The plug-in's text for the value index holds, terminated and at most
    // capacity bytes with the terminator.
    virtual void displayText(int index, char* text, std::size_t capacity) = 0;

protected:
    EditorParameters() = default;
    EditorParameters(const EditorParameters&) = default;
    EditorParameters& operator=(const EditorParameters&) = default;
};
