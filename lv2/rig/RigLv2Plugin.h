// One instance of the rig edition in an LV2 host: the processor behind the
// ports. The decoder file arrives as a patch:Set of its property on the
// control port; the audio thread hands the path to the host's worker,
// which reads and builds the decoder off the audio thread and gives it to
// the processor; the reply tells the host (a patch:Set on the notify port)
// and, for a file refused, the host's log the reason. The saved state holds
// the decoder's text, so a session reopens without the file, and the
// outputs muted and soloed. Beside the file, the notify port carries the
// status a UI shows (RigLv2Status.h): whenever it changes, and on patch:Get.
// Head tracking is started and stopped by the worker when its controls
// change; a port that cannot be listened on is reported in the host's log.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "RigLv2Ports.h"
#include "RigLv2Status.h"
#include "RigPrograms.h"
#include "tracking/HeadTrackingSwitch.h"
#include "decode/RigPlayer.h"

namespace lv2rig {

class RigLv2Plugin {
public:
    static constexpr int kDefaultBlockLength = 1024;
    static constexpr int kMaxPathBytes = 2048;  // a longer path is refused

    // Null without urid:map. Without the worker's schedule feature (a host
    // like lv2apply) a decoder arrives through the state only.
    static RigLv2Plugin* create(double rate, const LV2_Feature* const* features);

    void connect(uint32_t port, void* data);
    void run(uint32_t frames);

    // The worker (the host's thread).
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                           uint32_t size, const void* data);
    LV2_Worker_Status workResponse(uint32_t size, const void* data);
    // State (the host's main thread; restore never while run() runs).
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    kivrig::RigPlayer& player() { return *processor; }
    // A UI in the same process (RigLv2UiAccess.h): starts or stops showing
    // the meters; the audio thread meters while any UI shows them.
    void watch(bool showing);
    // Any thread but the audio thread.
    bool describe(kivrig::DecoderDescription* into) const;

private:
    RigLv2Plugin(double rate, int block, LV2_URID_Map* map, LV2_Worker_Schedule* schedule,
                 LV2_Log_Log* log);
    void readControls();
    void readMessages();
    void notify();
    void askTracking();
    void track();
    // A patch:Set of the mute or solo masks; false for any other message.
    bool takeMasks(LV2_URID property, const LV2_Atom* value);
    // The worker's replies to the audio thread after a file was asked for:
    // the decoder that plays (name and figures) and the last refusal.
    void tellOutcome(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle);
    // The same, set straight into the status (restore, not while run() runs).
    void takeOutcome();
    // The decoder of text given to the processor (worker or restore); "" or
    // the reason, also logged. On success the audio thread is told the file.
    std::string load(const std::string& text, const std::string& path,
                     LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle);

    struct Urids {
        LV2_URID atomPath, atomString, atomLong, atomObject, atomBlank, atomUrid, atomSequence,
            atomEvent;
        LV2_URID patchSet, patchGet, patchProperty, patchValue;
        LV2_URID decoderFile, decoderText, decoderPath, mute, solo, noise;
    } u{};
    std::unique_ptr<kivrig::RigPlayer> processor;
    kivrig::HeadTrackingSwitch tracking;  // the worker's; stopped before the processor goes
    std::atomic<int> trackingWanted{0};   // 0: off, else the port; set by the audio thread
    int trackingAsked = 0;                // the audio thread's: the last trackingWanted scheduled
    std::string trackingRefusal;          // the worker's: why tracking last failed
    LV2_Worker_Schedule* schedule = nullptr;  // may be null
    LV2_Log_Logger logger{};
    LV2_Atom_Forge forge{};

    const float* inputs[productrig::kNumInputs] = {};
    float* outputs[productrig::kNumOutputs] = {};
    const float* controls[productrig::kNumRigParams] = {};
    float taken[productrig::kNumRigParams] = {};
    float* latency = nullptr;
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* notifyOut = nullptr;
    bool tellFile = false;  // a patch:Set of the file is owed on the notify port
    // The status for a UI, the audio thread's (RigLv2Status.h); owed when tellStatus.
    RigStatusAtoms statusAtoms;
    RigStatus status;
    bool tellStatus = false;
    std::atomic<int> watchers{0};
    // A session's decoder was restored: the program number the host then
    // writes back to the decoder port is taken as it stands, not loaded (the
    // number may name another file by now; the saved text is what plays).
    bool restoredDecoder = false;
    // The installed decoders, scanned when the instance is made; the
    // decoder parameter numbers them from 1.
    std::vector<productrig::RigProgram> programs;
    void scheduleLoad(const char* path, std::size_t length);

    // The decoder's file: the audio thread's copy (from the worker's reply,
    // for patch:Get and the notify port), and the other threads' (for the
    // state), each thread's its own.
    std::array<char, kMaxPathBytes + 1> playingFile{};
    std::mutex fileLock;
    std::string loadedFile;
};

}  // namespace lv2rig
