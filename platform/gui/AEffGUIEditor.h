// The editor base of the GUI kit: registers itself with its effect, reports
// its rectangle, owns the frame while the window is open, passes the
// controls' begin and end of an edit to the host, and keeps the knob mode.
//
// Threads: open, idle, close and all input run on one thread, the window
// thread. A subclass's setParameter may be called on any thread (the host's
// audio thread among them); off the window thread it must only note the
// change with deferParameter, which the next idle replays on the window
// thread. That hand-over is lock-free and allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "AEffEditor.h"

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    // Deletes a frame that is still open.
    ~AEffGUIEditor() override;

    // The window's size in device pixels: the subclass's rect at the scale.
    bool getRect(ERect** rect) override;
    // Stores the parent window and makes the calling thread the window
    // thread; subclasses build their frame after calling it.
    bool open(void* ptr) override;
    void close() override;
    // Replays deferred parameter changes, then lets the frame handle its
    // events and redraw; does nothing when called from inside itself.
    void idle() override;
    bool isOpen() const override { return frame != nullptr; }
    bool setKnobMode(int32_t mode) override;
    long getKnobMode() const { return knobMode; }

    // The effect's parameter index changed; value is the value asked for
    // (0 in a deferred change's replay where the editor has no effect).
    virtual void setParameter(int index, float value);
    virtual void beginEdit(long index);
    virtual void endEdit(long index);

    CFrame* getFrame() const { return frame; }

    // Device pixels per window pixel (CScale.h): the desktop's unless set.
    // Set it before the host asks the size; it holds from the next open.
    double getScale();
    void setScale(double factor);

protected:
    bool onWindowThread() const;
    void deferParameter(int index);

    ERect rect{};  // in window pixels
    CFrame* frame = nullptr;

private:
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);
    static_assert(std::atomic<uint64_t>::is_always_lock_free);

    std::atomic<std::thread::id> windowThread{};
    std::atomic<uint64_t> deferred{0};
    long knobMode = 0;
    bool inIdle = false;
    double scale = 0.0;  // 0: not asked yet
    ERect deviceRect{};
};
