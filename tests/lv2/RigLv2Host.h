// The rig edition's LV2 bundle as an LV2 host meets it, through lilv: the
// bundle from the build tree, an instance with every port connected to
// buffers of ours, a worker run in turns with the blocks (as a host without
// a worker thread runs it) or inside the block that asks, the host's log
// kept, patch:Set messages forged on the control port, the state saved and
// restored.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Lv2Host.h"
#include "RigLv2Ports.h"

namespace rigl2host {

// Loads the plug-in description once and runs instances of it by hand, one block per call, on
// buffers they own. A RigWorld holds the lilv world and the URID map, and each RigInstance keeps a
// reference to it, so the world must outlive its instances. Messages are written into the control
// buffer before a block, consumed by that run and then cleared. Worker jobs and replies pass
// through two queues, so an answer normally reaches the plug-in at the start of the following
// block. Log text, notifications, latency and control values stay in public members for the tests
// to read or change.
class RigWorld {
public:
    RigWorld() : world(lilv_world_new())
    {
        // The slash matters: lilv takes a bundle as a directory URI, which has to end in one.
        LilvNode* dir =
            lilv_new_file_uri(world, nullptr, (std::string(KIV_LV2_RIG_BUNDLE) + "/").c_str());
        lilv_world_load_bundle(world, dir);
        lilv_node_free(dir);
        LilvNode* uri = lilv_new_uri(world, lv2rig::kPluginUri);
        // The plugin belongs to the world and is not freed here; it is null when the bundle does
        // not list the URI.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~RigWorld() { lilv_world_free(world); }
    RigWorld(const RigWorld&) = delete;
    RigWorld& operator=(const RigWorld&) = delete;

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    lv2host::UridMap urids;
};

// The plug-in holds raw pointers to this object's buffers, controls and features, so an instance
// must stay at one address for its whole life.
class RigInstance {
public:
    static constexpr int kBlock = 256;

    // hostBlock > 0: the frames of every run(), told to the plug-in as the
    // nominal and the maximal block length (options); else kBlock, told
    // nothing.
    RigInstance(RigWorld& w, bool withWorker = true, int hostBlock = 0)
        : world(w), block(hostBlock > 0 ? hostBlock : kBlock)
    {
        // The caller's data is only good during the call, so the queued job is a copy of its
        // bytes. With workAtOnce the work runs here, but its reply still goes through respond and
        // waits for the next block.
        scheduleData = {this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                            auto* self = static_cast<RigInstance*>(h);
                            if (self->workAtOnce)
                                return self->worker->work(lilv_instance_get_handle(self->instance),
                                                          respond, self, size, data);
                            const auto* bytes = static_cast<const char*>(data);
                            self->jobs.emplace_back(bytes, bytes + size);
                            return LV2_WORKER_SUCCESS;
                        }};
        logData = {this, logPrintf, logVprintf};
        features[0] = &mapFeature;
        mapFeature = {LV2_URID__map, w.urids.map()};
        logFeature = {LV2_LOG__log, &logData};
        scheduleFeature = {LV2_WORKER__schedule, &scheduleData};
        features[1] = &logFeature;
        // The features array ends at its first null. Without a worker, slot 2 is that end, or
        // takes the options when a block length is told.
        features[2] = withWorker ? &scheduleFeature : nullptr;
        if (hostBlock > 0) {
            const LV2_URID intType = w.urids.id(LV2_ATOM__Int);
            // Both options point at the block member itself, and options[2] stays zeroed as the
            // terminator of the list.
            options[0] = {LV2_OPTIONS_INSTANCE, 0, w.urids.id(LV2_BUF_SIZE__nominalBlockLength),
                          sizeof(int32_t), intType, &block};
            options[1] = {LV2_OPTIONS_INSTANCE, 0, w.urids.id(LV2_BUF_SIZE__maxBlockLength),
                          sizeof(int32_t), intType, &block};
            optionsFeature = {LV2_OPTIONS__options, options};
            features[withWorker ? 3 : 2] = &optionsFeature;
        }
        instance = lilv_plugin_instantiate(w.plugin, 48000.0, features);
        EXPECT_TRUE(instance);
        // After a failed instantiation the ports stay unconnected and worker stays null; only the
        // destructor can then be used.
        if (!instance)
            return;
        worker = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        // Input ports are numbered from 0 up to the first output port, so a port's index is also
        // its channel in ins. These vectors must not be resized later: the ports keep their data()
        // addresses.
        ins.assign(lv2rig::kFirstOutputPort, std::vector<float>(static_cast<std::size_t>(block), 0.0f));
        outs.assign(productrig::kNumOutputs, std::vector<float>(static_cast<std::size_t>(block), 0.0f));
        for (uint32_t c = 0; c < lv2rig::kFirstOutputPort; ++c)
            lilv_instance_connect_port(instance, c, ins[c].data());
        for (uint32_t k = 0; k < outs.size(); ++k)
            lilv_instance_connect_port(instance, lv2rig::kFirstOutputPort + k, outs[k].data());
        for (int p = 0; p < productrig::kNumRigParams; ++p) {
            // Each port reads straight from its element of controls, so a test changes a parameter
            // by writing there before the next block.
            controls[p] = productrig::rigParameter(p).defaultValue;
            lilv_instance_connect_port(instance, lv2rig::controlPort(p), &controls[p]);
        }
        lilv_instance_connect_port(instance, lv2rig::kLatencyPort, &latency);
        lilv_instance_connect_port(instance, lv2rig::kControlInPort, controlIn.data());
        lilv_instance_connect_port(instance, lv2rig::kNotifyOutPort, notifyOut.data());
        lv2_atom_forge_init(&forge, w.urids.map());
        // The control port needs a valid empty sequence before the first run, as its zeroed buffer
        // has no atom type yet.
        clearControl();
        lilv_instance_activate(instance);
    }
    ~RigInstance()
    {
        // Deactivation comes before freeing, and both before the members the ports point to are
        // destroyed.
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    // A patch:Set of the decoder file, read at the next block.
    void setFile(const std::string& path)
    {
        // The forge starts again at the head of the buffer, so this replaces whatever was waiting
        // for the next block, setMasks included. To combine messages, call send after it.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(controlIn.data()),
                                  sizeof(controlIn));
        LV2_Atom_Forge_Frame seq, obj;
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &obj, 0, id(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, id(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, id(lv2rig::kDecoderFileUri));
        lv2_atom_forge_key(&forge, id(LV2_PATCH__value));
        // The size is given without the terminating null; the forge adds it and counts it in the
        // atom.
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
        lv2_atom_forge_pop(&forge, &obj);
        lv2_atom_forge_pop(&forge, &seq);
    }

    // patch:Set messages of the mute and solo masks, read at the next block.
    void setMasks(uint64_t mute, uint64_t solo)
    {
        // As with setFile, earlier events for the next block are overwritten. Both messages go
        // into one sequence at frame 0, mute ahead of solo.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(controlIn.data()),
                                  sizeof(controlIn));
        // Frames kept in the instance: the forge holds their address.
        LV2_Atom_Forge_Frame& seq = frames[0];
        LV2_Atom_Forge_Frame& obj = frames[1];
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        for (auto [uri, mask] : {std::pair{lv2rig::kMuteUri, mute}, {lv2rig::kSoloUri, solo}}) {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &obj, 0, id(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, id(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, id(uri));
            lv2_atom_forge_key(&forge, id(LV2_PATCH__value));
            // The atom is signed, so the bits are carried over unchanged: a mask with all 64 bits
            // set travels as -1.
            lv2_atom_forge_long(&forge, static_cast<int64_t>(mask));
            lv2_atom_forge_pop(&forge, &obj);
        }
        lv2_atom_forge_pop(&forge, &seq);
    }

    // An atom (as a UI writes it, atom:eventTransfer) added to the control
    // port's events of the next block.
    void send(const LV2_Atom* atom)
    {
        // Zero-initialised, so the event's time is frame 0; the atom is copied in behind that time
        // stamp.
        alignas(8) std::array<char, 8192> event{};
        auto* ev = reinterpret_cast<LV2_Atom_Event*>(event.data());
        ASSERT_LE(sizeof(LV2_Atom_Event) + atom->size, event.size());
        std::memcpy(&ev->body, atom, sizeof(LV2_Atom) + atom->size);
        // Appends after events already waiting. The capacity leaves out the 8-byte atom header: of
        // 8184 bytes an empty sequence uses 8, and the event header takes 16, so one atom body can
        // have at most 8160 bytes. A full buffer fails the test.
        ASSERT_TRUE(lv2_atom_sequence_append_event(
            reinterpret_cast<LV2_Atom_Sequence*>(controlIn.data()),
            static_cast<uint32_t>(sizeof(controlIn) - sizeof(LV2_Atom)), ev));
    }

    // One block of the stream from frame t (in: channel-major), its outputs
    // appended to out; then the worker's jobs and their replies, in turn.
    void runBlock(const std::vector<std::vector<float>>& in, std::size_t t,
                  std::vector<std::vector<float>>& out)
    {
        // Needs at least ins.size() channels, each with block frames from t on; nothing checks
        // this.
        for (std::size_t c = 0; c < ins.size(); ++c)
            std::copy(in[c].begin() + static_cast<long>(t),
                      in[c].begin() + static_cast<long>(t) + block, ins[c].begin());
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notifyOut.data());
        // An output sequence port is handed over with its size set to the room available, 8184
        // bytes here. The plug-in overwrites it with the size it used, hence the reset before each
        // run.
        notify->atom.size = sizeof(notifyOut) - sizeof(LV2_Atom);
        // Replies to the previous block's jobs are delivered first, so this run already sees their
        // results.
        for (auto& r : replies)
            worker->work_response(lilv_instance_get_handle(instance),
                                  static_cast<uint32_t>(r.size()), r.data());
        replies.clear();
        lilv_instance_run(instance, static_cast<uint32_t>(block));
        // Without this the same messages would be read again in the next block.
        clearControl();
        readNotify();
        out.resize(outs.size());
        for (std::size_t k = 0; k < outs.size(); ++k)
            out[k].insert(out[k].end(), outs[k].begin(), outs[k].end());
        std::vector<std::vector<char>> now;
        // The queue is emptied before the work starts, so a job scheduled meanwhile cannot disturb
        // the loop and waits for the next block.
        now.swap(jobs);
        for (auto& j : now)
            worker->work(lilv_instance_get_handle(instance), respond, this,
                         static_cast<uint32_t>(j.size()), j.data());
    }

    // The whole stream (its whole blocks), with before(t) ahead of each block.
    template <typename Before>
    std::vector<std::vector<float>> play(const std::vector<std::vector<float>>& in, Before before)
    {
        std::vector<std::vector<float>> out;
        const auto b = static_cast<std::size_t>(block);
        // A remainder shorter than a block is not played: 600 frames at a block of 256 give 512
        // frames of output. The input needs at least one channel.
        for (std::size_t t = 0; t + b <= in[0].size(); t += b) {
            before(static_cast<long>(t));
            runBlock(in, t, out);
        }
        return out;
    }

    // Control values are collected through portValue, the rest comes from the plug-in's own state
    // interface. The caller owns the returned state and frees it.
    LilvState* save()
    {
        return lilv_state_new_from_instance(world.plugin, instance, world.urids.map(), nullptr,
                                            nullptr, nullptr, nullptr, portValue, this, 0,
                                            features);
    }
    // No port setter is passed, so saved control values are not written back: controls keeps what
    // it held.
    void restore(const LilvState* state)
    {
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features);
    }

    LV2_URID id(const char* uri) { return world.urids.id(uri); }

    RigWorld& world;
    int32_t block;  // frames of every run()
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    // The worker's jobs done inside schedule_work, during the block that asks
    // (as a host rendering offline may), rather than after it.
    bool workAtOnce = false;
    std::string log;
    std::vector<std::string> notified;  // the paths of the patch:Set messages the plug-in sent
    std::function<void(const LV2_Atom&)> onNotify;  // every event the plug-in sent, where set
    // Stays at -1 until the plug-in writes its port.
    float latency = -1.0f;
    float controls[productrig::kNumRigParams] = {};

private:
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        const auto* bytes = static_cast<const char*>(data);
        static_cast<RigInstance*>(h)->replies.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static int logVprintf(LV2_Log_Handle h, LV2_URID, const char* fmt, va_list args)
    {
        // Longer messages are cut to 4095 characters in the log, while the returned count is that
        // of the full text.
        char text[4096];
        const int n = std::vsnprintf(text, sizeof text, fmt, args);
        static_cast<RigInstance*>(h)->log += text;
        return n;
    }
    static int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        const int n = logVprintf(h, type, fmt, args);
        va_end(args);
        return n;
    }
    // Matches the port by its symbol and hands out the address of the live value; an unknown
    // symbol gets null and size 0.
    static const void* portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto* self = static_cast<RigInstance*>(user);
        for (int p = 0; p < productrig::kNumRigParams; ++p)
            if (std::string(symbol) == productrig::rigParameter(p).symbol) {
                *size = sizeof(float);
                *type = self->id(LV2_ATOM__Float);
                return &self->controls[p];
            }
        *size = 0;
        return nullptr;
    }
    void clearControl()
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(controlIn.data());
        seq->atom.type = id(LV2_ATOM__Sequence);
        // A sequence holding just its body header, with no events after it, is an empty one.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    void readNotify()
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notifyOut.data());
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev)
        {
            // The callback gets each event first, whatever its type; the code below then picks out
            // the patch:Set messages.
            if (onNotify)
                onNotify(ev->body);
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            const LV2_Atom* value = nullptr;
            // value stays null when the object has no such property, and the event is then left
            // out of notified.
            lv2_atom_object_get(obj, id(LV2_PATCH__value), &value, 0);
            if (obj->body.otype == id(LV2_PATCH__Set) && value)
                notified.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
        }
    }

    LV2_URID_Map* mapPtr = nullptr;
    LV2_Worker_Schedule scheduleData{};
    LV2_Log_Log logData{};
    LV2_Feature mapFeature{}, logFeature{}, scheduleFeature{}, optionsFeature{};
    LV2_Options_Option options[3] = {};
    // Four features at most, so the last slot is always null. The array is a member because save
    // and restore pass it again.
    const LV2_Feature* features[5] = {};
    std::vector<std::vector<float>> ins, outs;
    alignas(8) std::array<char, 8192> controlIn{};
    alignas(8) std::array<char, 8192> notifyOut{};
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame frames[2] = {};
    std::vector<std::vector<char>> jobs, replies;
};

}  // namespace rigl2host
