// The editor's centre: the loudspeakers of the selected layout at their
// directions, each with its pin name, and over them the decode's
// directivity as two polar curves: the gain of the speaker nearest ahead
// (drawn brighter) against the direction of a plane wave, at the low- and
// at the high-frequency pattern. Ahead is up and left is left, as a
// listener sees the room from above.
//
// It draws only what show() last handed it: show() and draw() run on the
// window thread.
#pragma once

#include <vector>

#include "CView.h"
#include "Directivity.h"

class KivLayoutDiagram : public CView {
public:
    explicit KivLayoutDiagram(const CRect& size);

    // An offered layout and the two patterns (0 to 2); the view is dirty
    // when any of them changed.
    void show(int layout, float lfPattern, float hfPattern);
    int shownLayout() const { return layout; }

    void draw(CDrawContext* context) override;

    // Where the view draws speaker s of the shown layout.
    CPoint speakerPoint(int speaker) const;

private:
    struct Screen {
        double x, y;
    };
    Screen centre() const;
    double ringRadius() const;
    // A direction (degrees anticlockwise from ahead) at a distance from the centre.
    Screen at(double azimuthDegrees, double radius) const;

    void drawPanel(CDrawContext* context) const;
    void drawCurves(CDrawContext* context) const;
    void drawSpeakers(CDrawContext* context) const;
    void drawLegend(CDrawContext* context) const;

    std::vector<product::Directivity> directivities;  // one per offered layout
    int layout = 0;
    float lfPattern = 1.0f;
    float hfPattern = 1.0f;
};
