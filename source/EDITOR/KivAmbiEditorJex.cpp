/*
 * Builds the editor window from its pictures and keeps the controls in step with the plug-in's
 * parameters. open() creates the frame and fills it with knobs, switches, displays and the
 * diagram; close() lets go of the frame. A user's change goes from valueChanged to the plug-in,
 * and what the controls show is read back from the plug-in by setParameter and showParameter. The
 * frame pointer doubles as the open flag: close() does not clear the control and display pointers,
 * so they may be used only while frame is set.
 */
#include "KivAmbiEditorJex.h"

#include "CBitmap.h"
#include "CFrame.h"
#include "CHorizontalSwitch.h"
#include "CParamDisplay.h"
#include "EditorParameters.h"
#include "KivAnimKnob.h"
#include "KivLayoutDiagram.h"
#include "KivTextConverters.h"
#include "Parameters.h"
#include "Readouts.h"

using namespace product;

namespace {

constexpr int kParameters = kNumParams;

// Image numbers of the editor's pictures.
constexpr long kBackgroundImage = 131;
constexpr long kKnobImage = 132;
constexpr long kSeqImage = 134;
constexpr long kLayoutImage = 135;

constexpr long kKnobFrames = 281;
constexpr long kKnobFrameHeight = 64;
constexpr long kSwitchFrameHeight = 24;

// The layout display: a translucent dark blue box.
constexpr CColor kLayoutBoxColor{0, 48, 96, 64};

// The diagram: between the knobs on either side, under the title and above
// the layout module.
const CRect kDiagramRect(210, 60, 340, 178);

}  // namespace

KivAmbiEditorJex::KivAmbiEditorJex(EditorParameters& plugin, AudioEffect* fx)
    : AEffGUIEditor(fx), parameters(plugin)
{
    // The window's size from the background's header: its pictures are
    // decoded only when the window opens.
    const CPoint size = CBitmap::sizeOf(kBackgroundImage);
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int16_t>(size.x);
    rect.bottom = static_cast<int16_t>(size.y);
}

KivAmbiEditorJex::~KivAmbiEditorJex() = default;

// Returns true with a complete window, or closes again and returns false. Nothing is added to a
// frame that did not open.
bool KivAmbiEditorJex::open(void* ptr)
{
    if (frame)
        close();  // a second open without a close: start afresh rather than lose the window
    AEffGUIEditor::open(ptr);
    // Each picture starts with the reference that new gives it; that one is given up below, once
    // the controls have been built with the picture.
    backgroundBitmap = new CBitmap(kBackgroundImage);
    knobBitmap = new CBitmap(kKnobImage);
    seqBitmap = new CBitmap(kSeqImage);
    layoutBitmap = new CBitmap(kLayoutImage);

    CRect size(0, 0, backgroundBitmap->getWidth(), backgroundBitmap->getHeight());
    frame = new CFrame(size, ptr, this);
    if (frame->isOpen()) {
        frame->setBackground(backgroundBitmap);
        addControls();
        addDisplays();
        // The member has to be set before showDiagram() runs, which does nothing without it.
        layoutDiagram = new KivLayoutDiagram(kDiagramRect);
        frame->addView(layoutDiagram);
        showDiagram();
        setKnobMode(0);
    }
    backgroundBitmap->forget();  // the frame holds what it shows
    knobBitmap->forget();
    seqBitmap->forget();
    layoutBitmap->forget();
    backgroundBitmap = knobBitmap = seqBitmap = layoutBitmap = nullptr;
    // Tested after the pictures are released, so that the failing path gives them up too.
    if (!frame->isOpen()) {
        close();  // no window to show: nothing stays open
        return false;
    }
    return true;
}

void KivAmbiEditorJex::addControls()
{
    CPoint offset(0, 0);
    // A control's tag is its parameter index: the starting value is found by it here, and
    // valueChanged finds the parameter by it later.
    auto place = [&](CControl* control) {
        control->setValue(parameters.value(static_cast<int>(control->getTag())));
        control->setTransparency(false);
        frame->addView(control);
    };
    // Each knob's rectangle is as high as one frame of the knob picture: 67 - 3 = 64 for the low
    // pattern.
    auto knob = [&](KivAnimKnob*& field, CRect r, long tag) {
        field = new KivAnimKnob(r, this, tag, kKnobFrames, kKnobFrameHeight, knobBitmap, offset);
        place(field);
    };
    knob(lowPatternKnob, CRect(37, 3, 101, 67), kParamLFPattern);
    knob(highPatternKnob, CRect(11, 83, 75, 147), kParamHFPattern);
    knob(cutoffKnob, CRect(37, 164, 101, 228), kParamCutOff);
    knob(distanceCompKnob, CRect(475, 86, 539, 150), kParamDistanceComp);
    knob(nfcDistanceKnob, CRect(450, 6, 514, 70), kParamNFCDistance);
    // The rectangle is one picture frame high, 214 - 190 = 24, and so is the layout switch's
    // below.
    seqSwitch = new CHorizontalSwitch(CRect(458, 190, 506, 214), this, kParamSpatialEQ, 3,
                                      kSwitchFrameHeight, 3, seqBitmap, offset);
    place(seqSwitch);
    layoutSwitch = new CHorizontalSwitch(CRect(227, 226, 323, 250), this, kParamLayout, 7,
                                         kSwitchFrameHeight, 7, layoutBitmap, offset);
    place(layoutSwitch);
}

// Each transparent display's text stays inside the readout window that the
// background draws under it, a pixel clear of its border.
void KivAmbiEditorJex::addDisplays()
{
    struct Place {
        CParamDisplay* KivAmbiEditorJex::*field;
        CRect rect;
        int index;
        CParamDisplay::StringConvert convert;
        CFontRef font;
        readouts::Box readout;
    };
    const Place places[] = {
        {&KivAmbiEditorJex::lowPatternDisplay, CRect(4, 25, 34, 45), kParamLFPattern,
         FloatToGainStringJex, kNormalFontSmaller, readouts::kLowPattern},
        {&KivAmbiEditorJex::highPatternDisplay, CRect(78, 105, 108, 125), kParamHFPattern,
         FloatToGainStringJex, kNormalFontSmaller, readouts::kHighPattern},
        {&KivAmbiEditorJex::cutoffDisplay, CRect(1, 186, 36, 206), kParamCutOff, FloatToHzStringJex,
         kNormalFontSmaller, readouts::kCutOff},
        {&KivAmbiEditorJex::nfcDistanceDisplay, CRect(520, 25, 550, 45), kParamNFCDistance,
         FloatToDistStringJex, kNormalFontSmaller, readouts::kNfcDistance},
        {&KivAmbiEditorJex::distanceCompDisplay, CRect(442, 105, 472, 125), kParamDistanceComp,
         FloatToDistStringJex, kNormalFontSmaller, readouts::kDistanceComp},
        {&KivAmbiEditorJex::seqDisplay, CRect(452, 170, 512, 190), kParamSpatialEQ,
         FloatToSEQStringJex, kNormalFontSmall, readouts::kSpatialEq},
    };
    // The member pointer in each row stores the new display in its own field, where displayOf
    // finds it later.
    for (const Place& p : places) {
        // No listener and tag 0: these displays only show a value and are looked up by field, not
        // by tag.
        CParamDisplay* d = this->*p.field = new CParamDisplay(p.rect, nullptr, 0);
        d->setFont(p.font);
        d->setFontColor(kBlackCColor);
        d->setValue(parameters.value(p.index));
        d->setStringConvert(p.convert);
        d->setTransparency(true);
        // Two pixels in from either side of the readout: one for its border, one to stay clear of
        // it.
        d->setTextSpan(p.readout.left + 2, p.readout.right - 2);
        frame->addView(d);
    }

    layoutDisplay = new CParamDisplay(CRect(215, 206, 335, 226), nullptr, 0);
    layoutDisplay->setTransparency(false);
    layoutDisplay->setFont(kNormalFontSmall);
    layoutDisplay->setFontColor(kWhiteCColor);
    layoutDisplay->setBackColor(kLayoutBoxColor);
    layoutDisplay->setValue(parameters.value(kParamLayout));
    // layoutName is static, so the parameters object travels with it as the converter's user data.
    layoutDisplay->setStringConvert(layoutName, &parameters);
    frame->addView(layoutDisplay);
}

// May be called with no window open: frame is then null and only the base class is closed. Once
// frame is null, controlOf and displayOf return null and setParameter touches no control.
void KivAmbiEditorJex::close()
{
    if (frame)
        frame->forget();
    frame = nullptr;
    layoutDiagram = nullptr;
    AEffGUIEditor::close();
}

void KivAmbiEditorJex::idle() { AEffGUIEditor::idle(); }

// The value passed in is ignored; showParameter asks the plug-in for the one it holds now. A
// deferred change therefore needs only its index, and several changes to one parameter before the
// next idle end at the latest value.
void KivAmbiEditorJex::setParameter(int index, float)
{
    if (index < 0 || index >= kParameters)
        return;
    if (!onWindowThread()) {
        deferParameter(index);  // the audio thread or another: no control is touched here
        return;
    }
    if (frame)
        showParameter(index);
}

CControl* KivAmbiEditorJex::controlOf(int index) const
{
    // The order must follow the parameter numbers, since index selects straight from the array;
    // displayOf keeps the same order.
    CControl* const controls[kParameters] = {lowPatternKnob, highPatternKnob,  cutoffKnob, layoutSwitch,
                                             distanceCompKnob, nfcDistanceKnob, seqSwitch};
    return frame && index >= 0 && index < kParameters ? controls[index] : nullptr;
}

CParamDisplay* KivAmbiEditorJex::displayOf(int index) const
{
    CParamDisplay* const displays[kParameters] = {lowPatternDisplay,   highPatternDisplay,
                                                  cutoffDisplay,       layoutDisplay,
                                                  distanceCompDisplay, nfcDistanceDisplay,
                                                  seqDisplay};
    return frame && index >= 0 && index < kParameters ? displays[index] : nullptr;
}

void KivAmbiEditorJex::showParameter(int index)
{
    if (CControl* control = controlOf(index)) {
        control->setValue(parameters.value(index));
        if (CParamDisplay* display = displayOf(index))
            display->setValue(parameters.value(index));
    }
    // The diagram is drawn from these three alone, so a change of another parameter leaves it as
    // it is.
    if (index == kParamLFPattern || index == kParamHFPattern || index == kParamLayout)
        showDiagram();
}

void KivAmbiEditorJex::showDiagram()
{
    if (!frame || !layoutDiagram)
        return;
    // The plug-in holds values from 0 to 1; the diagram wants the layout's number and the patterns
    // in their own units.
    auto physical = [this](int index) { return parameter(index).physicalOf(parameters.value(index)); };
    layoutDiagram->show(static_cast<int>(physical(kParamLayout)), physical(kParamLFPattern),
                        physical(kParamHFPattern));
}

void KivAmbiEditorJex::valueChanged(CControl* control)
{
    const long tag = control->getTag();
    if (tag < 0 || tag >= kParameters)
        return;
    // The plug-in may call setParameter before this returns and put its own mapped value into this
    // same control. Marking the control dirty afterwards asks for a redraw even if that value
    // equals the one shown before.
    parameters.setByUser(static_cast<int>(tag), control->getValue());
    control->setDirty(true);
}

// An index outside the parameter table is dropped, as in valueChanged, so the plug-in gets no
// gesture for it; endEdit uses the same test, which keeps begin and end paired.
void KivAmbiEditorJex::beginEdit(long index)
{
    if (index >= 0 && index < kParameters)
        parameters.beginGesture(static_cast<int>(index));
}

void KivAmbiEditorJex::endEdit(long index)
{
    if (index >= 0 && index < kParameters)
        parameters.endGesture(static_cast<int>(index));
}

// Not a function of value: the text changes when the display is redrawn,
// which it is when the layout's value changes.
void KivAmbiEditorJex::layoutName(float, char* text, void* editorParameters)
{
    // The text is a valid empty string even if the plug-in writes nothing.
    text[0] = '\0';
    static_cast<EditorParameters*>(editorParameters)
        ->displayText(kParamLayout, text, CParamDisplay::kTextBytes);
}
