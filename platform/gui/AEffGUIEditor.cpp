/*
 * Carries parameter changes from other threads to the window thread and drives the frame from the
 * host's idle calls. Between open and close one thread id is kept as the window's; deferParameter
 * gathers changed indices as bits of a single 64-bit word, and idle takes that word and replays
 * each set bit through setParameter before the frame runs. No value travels with a bit, so several
 * changes of one parameter between two idles become one replay with the value the effect holds
 * then.
 */
#include "AEffGUIEditor.h"

#include <cmath>

#include "AudioEffectX.h"
#include "CFrame.h"
#include "CScale.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner)
{
    if (effect)
        effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor()
{
    if (frame)
        frame->forget();
    frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** r)
{
    if (!r)
        return false;
    const double s = getScale();
    auto scaled = [s](int16_t v) { return static_cast<int16_t>(std::lround(v * s)); };
    // Each edge is rounded by itself: at scale 1.5 a right edge of 301 becomes 451.5 and then 452.
    deviceRect = {scaled(rect.top), scaled(rect.left), scaled(rect.bottom), scaled(rect.right)};
    *r = &deviceRect;
    return true;
}

double AEffGUIEditor::getScale()
{
    if (scale == 0.0)
        scale = CScale::fromDesktop();
    return scale;
}

void AEffGUIEditor::setScale(double factor) { scale = CScale::snap(factor); }

bool AEffGUIEditor::open(void* ptr)
{
    AEffEditor::open(ptr);
    deferred.store(0, std::memory_order_relaxed);
    windowThread.store(std::this_thread::get_id(), std::memory_order_release);
    return true;
}

void AEffGUIEditor::close()
{
    // A default id matches no running thread, so onWindowThread answers false from here on.
    windowThread.store(std::thread::id(), std::memory_order_release);
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (inIdle)
        return;
    inIdle = true;
    // Read and cleared in one step, so a bit set during the replay is not lost but waits for the
    // next idle.
    uint64_t changed = deferred.exchange(0, std::memory_order_acquire);
    for (int index = 0; changed != 0; ++index, changed >>= 1)
        if (changed & 1u)  // without an effect, the subclass reads its values elsewhere
            setParameter(index, effect ? effect->getParameter(index) : 0.0f);
    if (frame)
        frame->idle();
    inIdle = false;
}

bool AEffGUIEditor::setKnobMode(int32_t mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::setParameter(int, float) {}

void AEffGUIEditor::beginEdit(long index)
{
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect))
        fx->beginEdit(static_cast<int32_t>(index));
}

void AEffGUIEditor::endEdit(long index)
{
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect))
        fx->endEdit(static_cast<int32_t>(index));
}

bool AEffGUIEditor::onWindowThread() const
{
    return windowThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void AEffGUIEditor::deferParameter(int index)
{
    // Bits exist for 0 to 63 only, and a shift by 64 or more would be undefined.
    if (index >= 0 && index < 64)
        deferred.fetch_or(uint64_t{1} << index, std::memory_order_release);
}
