// The loaded decoder's rig in one projection: from above (ahead up, left
// left, as a listener sees the room on a plan) or from the left side (ahead
// left, up up). Each speaker stands at its place, at its distance, with its
// label and output channel; a muted one is grey, a soloed one yellow, one
// playing test noise ringed in pink, an imaginary one hollow. A click on a
// speaker mutes or unmutes it; with Shift (or the right button) it solos.
//
// Draws what the model says at the time it draws: show() hands it a new
// decoder. Everything runs on the window thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CView.h"
#include "DecoderDescription.h"

class RigEditorModel;

class RigSpeakerMap : public CView {
public:
    enum class Projection { Above, Side };

    RigSpeakerMap(const CRect& size, Projection projection, RigEditorModel& model);

    void show(std::shared_ptr<const kivrig::DecoderDescription> decoder);
    Projection projection() const { return view; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    // Where the view draws speaker s of the layout (imaginary ones included),
    // in window pixels; (0, 0) for none.
    CPoint speakerPoint(int speaker) const;
    // The speaker drawn nearest to where, within reach of a click; -1 if none.
    int speakerAt(const CPoint& where) const;

private:
    struct Screen {
        double x, y;
    };
    Screen centre() const;
    double pixelsPerMetre() const;
    // A position (metres: x ahead, y left, z up) on the screen.
    Screen place(double x, double y, double z) const;
    Screen placeOf(const kivrig::Speaker& s) const;

    void drawGrid(CDrawContext* context) const;
    void drawListener(CDrawContext* context) const;
    void drawSpeaker(CDrawContext* context, const kivrig::Speaker& s) const;
    void drawLabels(CDrawContext* context) const;

    Projection view;
    RigEditorModel& model;
    std::shared_ptr<const kivrig::DecoderDescription> decoder;
};
