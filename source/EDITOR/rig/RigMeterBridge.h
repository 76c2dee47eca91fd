// A meter per output of the loaded decoder, side by side: RMS as the solid
// bar, the peak above it in a lighter shade, the held peak as a white line
// and the over mark at the top (RigMeterBallistics moves them), on a dBFS
// scale; under each its channel, its speaker's label and three small
// buttons: mute, solo, test noise. Up to 64 outputs fit.
//
// Runs on the window thread: it draws the levels it is given and sends the
// buttons' clicks to the model.
#pragma once

#include <string>
#include <vector>

#include "CView.h"

class RigEditorModel;
class RigMeterBallistics;

class RigMeterBridge : public CView {
public:
    enum class Button { Mute, Solo, Noise };

    RigMeterBridge(const CRect& size, RigEditorModel& model, const RigMeterBallistics& levels);

    // The outputs to show, each with its label ("" for none).
    void setOutputs(std::vector<std::string> labels);
    int outputs() const { return static_cast<int>(labels.size()); }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    // Places in window pixels, for the output from 0.
    CRect meterRect(int output) const;
    CRect overRect(int output) const;
    CRect buttonRect(int output, Button button) const;
    // The row of the meter at a level.
    CCoord levelY(float db) const;

private:
    CCoord columnWidth() const;
    CCoord columnLeft(int output) const;
    void drawScale(CDrawContext* context) const;
    void drawColumn(CDrawContext* context, int output) const;
    void drawButton(CDrawContext* context, int output, Button button) const;

    RigEditorModel& model;
    const RigMeterBallistics& levels;
    std::vector<std::string> labels;
};
