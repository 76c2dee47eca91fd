// A push button with a word on it (the editor's Load button): a press and a
// release over it is one click, which it tells its listener of (its value
// is 1 while pressed). It is no parameter: its tag is outside the table.
#pragma once

#include <string>

#include "CControl.h"

class RigTextButton : public CControl {
public:
    RigTextButton(const CRect& size, CControlListener* listener, long tag, std::string title);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;

    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

private:
    std::string title;
    bool enabled = true;
};
