// The rig edition's LV2 run() allocates, frees and locks nothing on the
// audio thread while decoder files are set through its property, built by
// the worker on a thread of its own, faded in and their predecessors
// collected: the DSP library loaded as a host loads it, the host's side
// (the worker's queues, the patch:Set messages) free of allocation too;
// with a UI's meters watched, its patch:Get answered with the status and
// the mute and test-noise masks set through their properties; while the
// rotation's controls move, head tracking is switched off and on (by the
// worker) and a tracker sends poses over UDP.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "AlternatingDecoders.h"
#include "MadeUpBinaural.h"
#include "RigLv2UiAccess.h"
#include "UdpProbe.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/SpeakerString.h"

namespace {

constexpr uint32_t kInputs = 16, kOutputs = 64, kControls = 7;
constexpr uint32_t kLatency = kInputs + kOutputs + kControls, kControlIn = kLatency + 1,
                   kNotify = kLatency + 2;
// After the notify port: yaw, pitch, roll, their inversions, the order,
// head tracking and its port.
constexpr uint32_t kLaterControls = 9, kYaw = 0, kTracking = 7, kTrackingPort = 8;

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(handle);
    return ids.try_emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

// Messages one way between two threads, in place: no allocation.
struct Queue {
    static constexpr int kSlots = 64, kBytes = 4200;
    std::array<std::array<char, kBytes>, kSlots> data{};
    std::array<uint32_t, kSlots> sizes{};
    std::atomic<unsigned> head{0}, tail{0};
    bool push(uint32_t size, const void* bytes)
    {
        const unsigned h = head.load(std::memory_order_relaxed);
        if (size > kBytes || h - tail.load(std::memory_order_acquire) == kSlots)
            return false;
        std::memcpy(data[h % kSlots].data(), bytes, size);
        sizes[h % kSlots] = size;
        head.store(h + 1, std::memory_order_release);
        return true;
    }
    template <typename F>
    void drain(F f)
    {
        for (unsigned t = tail.load(std::memory_order_relaxed);
             t != head.load(std::memory_order_acquire); ++t) {
            f(sizes[t % kSlots], data[t % kSlots].data());
            tail.store(t + 1, std::memory_order_release);
        }
    }
};

// What the audio thread counted while the files were set in turn, and the
// worker's jobs done.
struct Played {
    rtcount::Counts counts;
    int worked = 0;
    int statuses = 0;  // status messages the plug-in sent
    int poses = 0;     // poses the tracker sent
};

// The DSP library loaded as a host loads it, run in blocks of varied
// lengths while each of `files` in turn is set through the property and
// built by a worker on a thread of its own.
Played runWhileSetting(const std::vector<std::string>& files)
{
    void* library = dlopen(KIV_LV2_RIG_DSP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ADD_FAILURE() << dlerror();
        return {};
    }
    auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    if (!entry) {
        ADD_FAILURE() << "no lv2_descriptor in " << KIV_LV2_RIG_DSP_PATH;
        return {};
    }
    const LV2_Descriptor* plugin = entry(0);
    const auto* worker =
        static_cast<const LV2_Worker_Interface*>(plugin->extension_data(LV2_WORKER__interface));
    if (!worker) {
        ADD_FAILURE() << "no worker interface";
        return {};
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{&ids, mapUri};
    Queue jobs, replies;
    LV2_Worker_Schedule schedule{
        &jobs, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
            return static_cast<Queue*>(h)->push(size, data) ? LV2_WORKER_SUCCESS
                                                            : LV2_WORKER_ERR_NO_SPACE;
        }};
    const LV2_Feature mapFeature{LV2_URID__map, &map},
        scheduleFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, nullptr};
    LV2_Handle h = plugin->instantiate(plugin, 48000.0, "", features);
    if (!h) {
        ADD_FAILURE() << "not instantiated";
        return {};
    }

    const uint32_t block = 256;
    std::vector<std::vector<float>> in(kInputs, std::vector<float>(2 * block, 0.1f)),
        out(kOutputs, std::vector<float>(2 * block));
    float controls[kControls] = {0.0f, -3.0f, 1.0f, 80.0f, 0.0f, 15.0f, 0.0f}, latency = 0.0f;
    alignas(8) std::array<uint8_t, 8192> control{}, notify{};
    for (uint32_t c = 0; c < kInputs; ++c)
        plugin->connect_port(h, c, in[c].data());
    for (uint32_t k = 0; k < kOutputs; ++k)
        plugin->connect_port(h, kInputs + k, out[k].data());
    for (uint32_t p = 0; p < kControls; ++p)
        plugin->connect_port(h, kInputs + kOutputs + p, &controls[p]);
    plugin->connect_port(h, kLatency, &latency);
    plugin->connect_port(h, kControlIn, control.data());
    plugin->connect_port(h, kNotify, notify.data());
    float later[kLaterControls] = {};
    later[kTracking] = 1.0f;
    const int port = udpprobe::freePort();
    later[kTrackingPort] = static_cast<float>(port);
    for (uint32_t p = 0; p < kLaterControls; ++p)
        plugin->connect_port(h, kNotify + 1 + p, &later[p]);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    const LV2_URID set = mapUri(&ids, LV2_PATCH__Set), property = mapUri(&ids, LV2_PATCH__property),
                   value = mapUri(&ids, LV2_PATCH__value),
                   file = mapUri(&ids, "urn:quelmar:KivAmbiDecRig#decoder"),
                   get = mapUri(&ids, LV2_PATCH__Get), mute = mapUri(&ids, "urn:quelmar:KivAmbiDecRig#mute"),
                   noise = mapUri(&ids, "urn:quelmar:KivAmbiDecRig#noise");
    const auto* access =
        static_cast<const lv2rig::RigUiAccess*>(plugin->extension_data(lv2rig::kRigUiAccessUri));
    if (!access) {
        ADD_FAILURE() << "no UI access table";
        plugin->cleanup(h);
        return {};
    }
    access->watch(h, true);
    const LV2_URID object = mapUri(&ids, LV2_ATOM__Object),
                   status = mapUri(&ids, "urn:quelmar:KivAmbiDecRig#Status");
    int statuses = 0;

    std::atomic<bool> done{false};
    std::atomic<int> worked{0};
    std::thread workerThread([&] {
        while (!done.load()) {
            jobs.drain([&](uint32_t size, const void* data) {
                worker->work(
                    h,
                    [](LV2_Worker_Respond_Handle q, uint32_t n, const void* d) {
                        return static_cast<Queue*>(q)->push(n, d) ? LV2_WORKER_SUCCESS
                                                                  : LV2_WORKER_ERR_NO_SPACE;
                    },
                    &replies, size, data);
                worked.fetch_add(1);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    plugin->run(h, block);  // asks the worker for head tracking
    for (int wait = 0; wait < 2000 && udpprobe::boundPorts().count(port) == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (udpprobe::boundPorts().count(port) != 1u) {
        ADD_FAILURE() << "head tracking is not listening on port " << port << " once";
        done.store(true);
        workerThread.join();
        plugin->cleanup(h);
        return {};
    }
    udpprobe::PoseSender tracker(port);
    rtcount::start();
    for (int k = 0; k < 4000 || worked.load() < 30; ++k) {
        replies.drain(
            [&](uint32_t size, const void* data) { worker->work_response(h, size, data); });
        lv2_atom_forge_set_buffer(&forge, control.data(), control.size());
        LV2_Atom_Forge_Frame seq, obj;
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        if (k % 10 == 0) {
            const std::string& path = files[static_cast<std::size_t>(k / 10) % files.size()];
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &obj, 0, set);
            lv2_atom_forge_key(&forge, property);
            lv2_atom_forge_urid(&forge, file);
            lv2_atom_forge_key(&forge, value);
            lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
            lv2_atom_forge_pop(&forge, &obj);
        } else if (k % 10 == 5) {  // a UI opens, and its user clicks
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &obj, 0, get);
            lv2_atom_forge_pop(&forge, &obj);
            for (const LV2_URID mask : {mute, noise}) {
                lv2_atom_forge_frame_time(&forge, 0);
                lv2_atom_forge_object(&forge, &obj, 0, set);
                lv2_atom_forge_key(&forge, property);
                lv2_atom_forge_urid(&forge, mask);
                lv2_atom_forge_key(&forge, value);
                lv2_atom_forge_long(&forge, k % 20 == 5 ? 5 : 0);
                lv2_atom_forge_pop(&forge, &obj);
            }
        }
        lv2_atom_forge_pop(&forge, &seq);
        reinterpret_cast<LV2_Atom*>(notify.data())->size =
            static_cast<uint32_t>(notify.size() - sizeof(LV2_Atom));
        controls[0] = static_cast<float>(k / 500 % 3);
        later[kYaw] = static_cast<float>(k % 360 - 180);
        later[kTracking] = k / 1000 % 2 == 0 ? 1.0f : 0.0f;
        plugin->run(h, k % 3 == 0 ? 2 * block : block - 5);
        LV2_ATOM_SEQUENCE_FOREACH(reinterpret_cast<const LV2_Atom_Sequence*>(notify.data()), ev)
        statuses += ev->body.type == object &&
                    reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype == status;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    Played played{rtcount::stop(), 0};
    done.store(true);
    workerThread.join();
    played.worked = worked.load();
    played.statuses = statuses;
    played.poses = tracker.stop();
    access->watch(h, false);
    plugin->cleanup(h);
    dlclose(library);
    return played;
}

void expectClean(const Played& p)
{
    EXPECT_GE(p.worked, 30);
    EXPECT_GT(p.statuses, 100) << "the status was hardly ever told";
    EXPECT_GT(p.poses, 10);
    EXPECT_EQ(p.counts.total(), 0u) << p.counts.allocations << " allocations, " << p.counts.frees
                                    << " frees, " << p.counts.locks << " locks";
}

std::filesystem::path testFolder(const char* name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

TEST(AudioThread, RigLv2RunCountsNothingWhileDecodersLoad)
{
    // Two decoder files to alternate between, and one that is refused.
    const std::filesystem::path dir = testFolder("rig-lv2-rt-");
    std::vector<std::string> files;
    for (const kivrig::DecoderDescription& d : alternatingDecoders()) {
        files.push_back((dir / ("d" + std::to_string(files.size()) + ".json")).string());
        kivrig::writeDecoderJson(d, files.back());
    }
    files.push_back((dir / "missing.json").string());

    const Played p = runWhileSetting(files);
    std::filesystem::remove_all(dir);
    expectClean(p);
}

// Binaural decoders (one full sphere, one horizontal) and a loudspeaker
// decoder in turn, bass management on.
TEST(AudioThread, RigLv2RunCountsNothingWhileBinauralDecodersPlayAndSwap)
{
    const std::filesystem::path dir = testFolder("rig-lv2-rt-binaural-");
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString("30,-30,110,-110,0");
    r.order = 2;
    const std::vector<std::string> files = {(dir / "b3.json").string(), (dir / "d.json").string(),
                                            (dir / "b2h.json").string()};
    std::ofstream(files[0]) << madeUpBinauralText(3, false);
    kivrig::writeDecoderJson(kivrig::design(r).decoder, files[1]);
    std::ofstream(files[2]) << madeUpBinauralText(2, true);
    const Played p = runWhileSetting(files);
    std::filesystem::remove_all(dir);
    expectClean(p);
}
