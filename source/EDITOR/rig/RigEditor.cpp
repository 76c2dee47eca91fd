/*
 * Builds the rig window when the host opens it and keeps its views in step with a RigEditorModel.
 * open makes the frame, the views and the controls, then calls refresh; after that idle feeds the
 * meters, refreshes when the model's revision or outputs in use differ from those last shown, and
 * polls the file choosers. User actions go the other way, from a control through valueChanged to
 * the model. The view pointers hold only from open to close, and a null frame stands for a closed
 * window.
 */
#include "RigEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "CFrame.h"
#include "CParamDisplay.h"
#include "RigEditorStyle.h"
#include "RigFolderChooser.h"
#include "RigInfoPanel.h"
#include "RigMeterBridge.h"
#include "RigParameterControl.h"
#include "RigSpeakerMap.h"
#include "RigTextButton.h"

namespace {

// Parameter controls use their table index as tag, so a negative tag cannot clash with one;
// beginEdit and endEdit pass over it.
constexpr long kLoadTag = -1;  // outside the parameter table

const CRect kPlanRect(10, 34, 320, 344);
const CRect kSideRect(330, 34, 640, 344);
const CRect kChooserRect(10, 34, 640, 344);  // over both rig views
const CRect kInfoRect(650, 34, 950, 180);
const CRect kLoadRect(658, 186, 758, 208);
// Rows are 20 high and start 21 apart: six of them start at 214, 235 and so on to 319, and end at
// 339, above the bridge at 354.
constexpr CCoord kControlsTop = 214, kControlRow = 21, kControlHeight = 20;
const CRect kBridgeRect(10, 354, 950, 590);

struct ControlRow {
    RigParameter parameter;
    const char* name;
};
// Keep these in RigParameter's order: addControls stores the control of row i in slot i, while
// controlOf finds the slot by the enum's value.
constexpr ControlRow kControlRows[kRigParameterCount] = {
    {RigParameter::InputConvention, "Input convention"},
    {RigParameter::MasterGain, "Master gain"},
    {RigParameter::BassManagement, "Bass management"},
    {RigParameter::BassFrequency, "Bass frequency"},
    {RigParameter::SubGain, "Sub gain"},
    {RigParameter::SubChannel, "Sub channel"},
};

// The window behind the views: its colour and the edition's name.
class Backdrop : public CView {
public:
    Backdrop() : CView(CRect(0, 0, RigEditor::kWidth, RigEditor::kHeight))
    {
        setMouseEnabled(false);
    }
    void draw(CDrawContext* context) override
    {
        context->setFillColor(rigstyle::kWindow);
        context->fillRect(size);
        context->setFont(rigstyle::kTitleFont);
        context->setFontColor(rigstyle::kText);
        context->drawString("Rig Decoder", CRect(12, 6, 400, 28), kLeftText);
        setDirty(false);
    }
};

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Gives, for example, "order 3, 3D, unknown method, 8 speakers (+1 imaginary), one band" for nine
// speakers of which eight are real and a file that names no method.
std::string summaryOf(const kivrig::DecoderDescription& d)
{
    const int real = d.layout.realCount();
    const int imaginary = static_cast<int>(d.layout.speakers.size()) - real;
    std::string s = "order " + std::to_string(d.order) + ", " + (d.horizontal ? "2D" : "3D") +
                    ", " + (d.method.empty() ? std::string("unknown method") : d.method) + ", " +
                    std::to_string(real) + (real == 1 ? " speaker" : " speakers");
    if (imaginary > 0)
        s += " (+" + std::to_string(imaginary) + " imaginary)";
    return s + (d.dualBand ? ", two bands" : ", one band");
}

// 480 samples at 48000 give "latency 480 samples (10.00 ms at 48 kHz)". Without a positive rate
// the time is left out, which also avoids dividing by zero.
std::string latencyOf(int samples, double rate)
{
    char text[96];
    if (rate > 0.0)
        std::snprintf(text, sizeof text, "latency %d samples (%.2f ms at %g kHz)", samples,
                      1000.0 * samples / rate, rate / 1000.0);
    else
        std::snprintf(text, sizeof text, "latency %d samples", samples);
    return text;
}

}  // namespace

RigEditor::RigEditor(RigEditorModel& m, AudioEffect* fx)
    : AEffGUIEditor(fx), model(m), clock(steadySeconds)
{
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int16_t>(kWidth);
    rect.bottom = static_cast<int16_t>(kHeight);
}

RigEditor::~RigEditor() { chooser.cancel(); }

void RigEditor::setClock(std::function<double()> now)
{
    clock = std::move(now);
    // A time from the former clock means nothing to the new one, so the next idle counts no time
    // as elapsed.
    lastTick = -1.0;
}

bool RigEditor::open(void* ptr)
{
    // Opening an open window starts over: the old frame has to go before its pointer is
    // overwritten.
    if (frame)
        close();
    AEffGUIEditor::open(ptr);
    frame = new CFrame(CRect(0, 0, kWidth, kHeight), ptr, this);
    // close also undoes the base class's open and clears frame, so after a failure idle and
    // setParameter find a closed window.
    if (!frame->isOpen()) {
        close();
        return false;
    }
    addViews();
    addControls();
    levels.reset();
    lastTick = -1.0;
    // Comes after addViews because refresh uses plan, side, info and bridge without testing them
    // for null.
    refresh();
    return true;
}

// The backdrop goes in first because it fills the whole window and the other views lie on top of
// it.
void RigEditor::addViews()
{
    frame->addView(new Backdrop());
    plan = new RigSpeakerMap(kPlanRect, RigSpeakerMap::Projection::Above, model);
    frame->addView(plan);
    side = new RigSpeakerMap(kSideRect, RigSpeakerMap::Projection::Side, model);
    frame->addView(side);
    info = new RigInfoPanel(kInfoRect);
    frame->addView(info);
    load = new RigTextButton(kLoadRect, this, kLoadTag, "Load...");
    frame->addView(load);
    bridge = new RigMeterBridge(kBridgeRect, model, levels);
    frame->addView(bridge);
}

void RigEditor::addControls()
{
    CCoord top = kControlsTop;
    for (std::size_t i = 0; i < std::size(kControlRows); ++i) {
        // A parameter that the plug-in's table lacks leaves a null slot and takes up no row, since
        // top moves on only when a control is made. Code that walks controls must therefore test
        // for null.
        const int index = model.parameterIndex(kControlRows[i].parameter);
        controls[i] = nullptr;
        if (index < 0)
            continue;
        // The table index becomes the control's tag, by which valueChanged and showParameter match
        // control and parameter.
        auto* c = new RigParameterControl(
            CRect(kLoadRect.left, top, kInfoRect.right - 8, top + kControlHeight), this, index,
            kControlRows[i].name, model.parameterSteps(index), parameterText, &model);
        c->setValue(model.value(index));
        frame->addView(c);
        controls[i] = c;
        top += kControlRow;
    }
}

// Ends a running chooser process as well, so no answer is left to arrive for a window that is
// gone. The view pointers are all cleared along with the frame, because the accessors hand them
// out and idle, setParameter and controlOf go by frame. It also works when no frame exists, as
// after a failed open.
void RigEditor::close()
{
    chooser.cancel();
    if (frame)
        frame->forget();
    frame = nullptr;
    plan = side = nullptr;
    bridge = nullptr;
    info = nullptr;
    load = nullptr;
    ownChooser = nullptr;
    controls = {};
    AEffGUIEditor::close();
}

RigParameterControl* RigEditor::controlOf(RigParameter parameter) const
{
    return frame ? controls[static_cast<std::size_t>(parameter)] : nullptr;
}

// Makes one label per output, up to the higher of the outputs in use and the decoder's highest
// channel, within kOutputs. With 6 in use and a speaker on channel 8, count becomes 8. Imaginary
// speakers have no part in it, and an output that nothing names keeps an empty label.
std::vector<std::string> RigEditor::outputLabels() const
{
    int count = model.meters().outputsInUse.load(std::memory_order_relaxed);
    const auto d = model.decoder();
    if (d) {
        for (const kivrig::Speaker& s : d->layout.speakers)
            if (!s.imaginary)
                count = std::max(count, s.channel);
        for (const kivrig::SilentChannel& s : d->layout.silent)
            count = std::max(count, s.channel);
    }
    std::vector<std::string> labels(
        static_cast<std::size_t>(std::clamp(count, 0, RigMeterBallistics::kOutputs)));
    // Channels count from 1 and labels from 0, so channel 8 fills labels[7]. A channel below 1 or
    // beyond the limit is dropped instead of writing outside the vector.
    auto name = [&](int channel, const std::string& text) {
        if (channel >= 1 && channel <= static_cast<int>(labels.size()))
            labels[static_cast<std::size_t>(channel - 1)] = text;
    };
    if (d) {
        // Silent channels are named before speakers, so a speaker's name wins where both use one
        // channel.
        for (const kivrig::SilentChannel& s : d->layout.silent)
            name(s.channel, s.name);
        for (const kivrig::Speaker& s : d->layout.speakers)
            if (!s.imaginary)
                name(s.channel, s.name);
    }
    return labels;
}

void RigEditor::refresh()
{
    // Both marks are taken before the rest is read: a change that comes in meanwhile still differs
    // from them at the next idle and brings another refresh.
    shownRevision = model.revision();
    shownOutputsInUse = model.meters().outputsInUse.load(std::memory_order_relaxed);
    // One snapshot serves both maps and the text, and the shared pointer keeps it alive even if
    // the model moves on to another decoder.
    const auto d = model.decoder();
    plan->show(d);
    side->show(d);
    RigInfoPanel::Text text;
    if (d) {
        text.name = d->name.empty() ? "Unnamed decoder" : d->name;
        text.summary = summaryOf(*d);
        text.latency = latencyOf(model.latencySamples(), model.sampleRate());
        text.figures = model.figures();
    } else {
        text.name = "No decoder loaded";
    }
    // Set with or without a decoder, since a refused file leaves the former decoder in place.
    text.refusal = model.refusal();
    info->show(text);
    bridge->setOutputs(outputLabels());
    frame->setDirty();
}

void RigEditor::idle()
{
    if (frame) {
        const double now = clock();
        // The first tick after open or setClock counts as zero. Later ones are held between 0 and
        // 1 second, so a stalled timer or a clock that steps back cannot upset the meters: from
        // 10.0 to 10.04 gives 0.04, from 10.0 to 14.0 gives 1.0.
        const double elapsed = lastTick < 0.0 ? 0.0 : std::clamp(now - lastTick, 0.0, 1.0);
        lastTick = now;
        levels.read(model.meters(), elapsed);
        bridge->setDirty();
        if (model.revision() != shownRevision ||
            model.meters().outputsInUse.load(std::memory_order_relaxed) != shownOutputsInUse)
            refresh();
        // A file chosen here is only handed to the model; a later idle sees the outcome through
        // revision().
        pollChoosers();
    }
    AEffGUIEditor::idle();
}

// The value passed in is not used: showParameter reads the current one from the model, so a call
// from another thread needs to leave only the index behind.
void RigEditor::setParameter(int index, float)
{
    if (!onWindowThread()) {
        deferParameter(index);
        return;
    }
    if (frame)
        showParameter(index);
}

void RigEditor::showParameter(int index)
{
    for (RigParameterControl* c : controls)
        if (c && c->getTag() == index) {
            c->setValue(model.value(index));
            c->setDirty();
        }
}

void RigEditor::valueChanged(CControl* control)
{
    if (control == load) {
        startChoosing();
        return;
    }
    const long tag = control->getTag();
    if (tag < 0)
        return;
    // The control is then set again from the model, so it shows what the model now holds and not
    // just what the control sent.
    model.setByUser(static_cast<int>(tag), control->getValue());
    showParameter(static_cast<int>(tag));
}

void RigEditor::beginEdit(long index)
{
    if (index >= 0)
        model.beginGesture(static_cast<int>(index));
}

void RigEditor::endEdit(long index)
{
    if (index >= 0)
        model.endGesture(static_cast<int>(index));
}

// The desktop's chooser where there is one, else ours over the rig views.
void RigEditor::startChoosing()
{
    // One chooser at a time, of either kind.
    if (chooser.state() == RigFileChooser::State::Running || ownChooser)
        return;
    std::string folder;
    // Starts in the first listed folder that exists. The error_code form makes a folder that
    // cannot be examined count as absent instead of throwing; if none is found, folder stays
    // empty, which start accepts.
    for (const std::string& f : model.decoderFolders()) {
        std::error_code error;
        if (std::filesystem::is_directory(f, error)) {
            folder = f;
            break;
        }
    }
    if (chooser.start("Load a decoder", folder) == RigFileChooser::State::Running) {
        // The button stays off while the desktop's chooser runs; pollChoosers turns it on again.
        load->setEnabled(false);
        return;
    }
    ownChooser = new RigFolderChooser(kChooserRect, model.decoderFolders());
    frame->addView(ownChooser);
}

void RigEditor::pollChoosers()
{
    if (chooser.state() == RigFileChooser::State::Running) {
        switch (chooser.poll()) {
        case RigFileChooser::State::Chosen: model.load(chooser.path()); break;
        case RigFileChooser::State::Unavailable:  // it could not run after all: ours instead
            load->setEnabled(true);
            startChoosing();
            break;
        default: break;
        }
        if (chooser.state() != RigFileChooser::State::Running)
            load->setEnabled(true);
    }
    if (ownChooser && ownChooser->answered()) {
        // The path is copied out before the view is removed, as the view may not outlive that. An
        // empty path means Cancel.
        const std::string path = ownChooser->choice();
        frame->removeView(ownChooser);
        ownChooser = nullptr;
        if (!path.empty())
            model.load(path);
    }
}

void RigEditor::parameterText(int index, char* text, void* m)
{
    text[0] = '\0';
    // The cast must name the very type whose address addControls passed, because a void pointer
    // keeps no record of base classes.
    static_cast<RigEditorModel*>(m)->displayText(index, text, CParamDisplay::kTextBytes);
}
