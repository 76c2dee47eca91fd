#include "RigLv2Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>

#include "RigError.h"
#include "files/DecoderText.h"
#include "files/LayoutJson.h"

namespace lv2rig {

namespace {

// What the audio thread asks of the worker.
enum class Job : uint32_t { Load, Collect, Track };

struct Request {
    Job job;
    uint32_t length;  // of the path that follows, without its end
};

template <typename T>
const T* feature(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0)
            return static_cast<const T*>(features[i]->data);
    return nullptr;
}

int blockLengthOf(const LV2_Feature* const* features, LV2_URID_Map* map)
{
    const auto* options = feature<LV2_Options_Option>(features, LV2_OPTIONS__options);
    const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominal = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    int length = 0;
    for (const LV2_Options_Option* o = options; o && o->key; ++o)
        if ((o->key == maxBlock || (o->key == nominal && length == 0)) && o->type == intType &&
            o->value)
            length = *static_cast<const int32_t*>(o->value);
    return length > 0 && length <= 8192 ? length : RigLv2Plugin::kDefaultBlockLength;
}

}  // namespace

RigLv2Plugin* RigLv2Plugin::create(double rate, const LV2_Feature* const* features)
{
    auto* map = const_cast<LV2_URID_Map*>(feature<LV2_URID_Map>(features, LV2_URID__map));
    auto* schedule = const_cast<LV2_Worker_Schedule*>(
        feature<LV2_Worker_Schedule>(features, LV2_WORKER__schedule));
    auto* log = const_cast<LV2_Log_Log*>(feature<LV2_Log_Log>(features, LV2_LOG__log));
    if (!map || !(rate > 0.0 && rate < 1e7))
        return nullptr;
    return new RigLv2Plugin(rate, blockLengthOf(features, map), map, schedule, log);
}

RigLv2Plugin::RigLv2Plugin(double rate, int block, LV2_URID_Map* map, LV2_Worker_Schedule* s,
                           LV2_Log_Log* log)
    : processor(std::make_unique<kivrig::RigPlayer>(rate, block)),
      tracking(processor->rotation()), schedule(s)
{
    auto id = [&](const char* uri) { return map->map(map->handle, uri); };
    u = {id(LV2_ATOM__Path),     id(LV2_ATOM__String),        id(LV2_ATOM__Long),
         id(LV2_ATOM__Object),   id(LV2_ATOM__Blank),         id(LV2_ATOM__URID),
         id(LV2_ATOM__Sequence), id(LV2_ATOM__eventTransfer), id(LV2_PATCH__Set),
         id(LV2_PATCH__Get),     id(LV2_PATCH__property),     id(LV2_PATCH__value),
         id(kDecoderFileUri),    id(kDecoderTextUri),         id(kDecoderPathUri),
         id(kMuteUri),           id(kSoloUri)};
    lv2_log_logger_init(&logger, map, log);
    lv2_atom_forge_init(&forge, map);
    for (const productrig::RigParameterInfo& p : productrig::rigParameters())
        taken[p.index] = p.defaultValue;
    programs = productrig::installedPrograms();
    // This edition has no editor: nothing reads the output levels.
    processor->meters().wanted.store(false, std::memory_order_relaxed);
}

void RigLv2Plugin::scheduleLoad(const char* path, std::size_t length)
{
    // The path, at most kMaxPathBytes, goes to the worker as it is; a
    // longer one arrives cut short, and the worker refuses it.
    if (!schedule)
        return;
    char message[sizeof(Request) + kMaxPathBytes + 2];
    const Request r{Job::Load,
                    static_cast<uint32_t>(std::min<std::size_t>(length, kMaxPathBytes + 1))};
    std::memcpy(message, &r, sizeof r);
    std::memcpy(message + sizeof r, path, r.length);
    message[sizeof r + r.length] = '\0';
    schedule->schedule_work(schedule->handle, static_cast<uint32_t>(sizeof r + r.length + 1),
                            message);
}

void RigLv2Plugin::connect(uint32_t port, void* data)
{
    if (port < kFirstOutputPort)
        inputs[port - kFirstInputPort] = static_cast<const float*>(data);
    else if (port < kFirstControlPort)
        outputs[port - kFirstOutputPort] = static_cast<float*>(data);
    else if (parameterOf(port) >= 0)
        controls[parameterOf(port)] = static_cast<const float*>(data);
    else if (port == kLatencyPort)
        latency = static_cast<float*>(data);
    else if (port == kControlInPort)
        controlIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == kNotifyOutPort)
        notifyOut = static_cast<LV2_Atom_Sequence*>(data);
}

void RigLv2Plugin::readControls()
{
    const bool restored = restoredDecoder;
    restoredDecoder = false;
    for (const productrig::RigParameterInfo& p : productrig::rigParameters()) {
        const float* port = controls[p.index];
        float v = port ? *port : p.defaultValue;
        if (v != taken[p.index] && p.accept(v)) {
            taken[p.index] = v;
            if (p.apply)
                p.apply(*processor, v);
            else if (p.index == productrig::kParamTracking ||
                     p.index == productrig::kParamTrackingPort)
                askTracking();
            else if (!restored && v >= 1.0f && v <= static_cast<float>(programs.size()))
                scheduleLoad(programs[static_cast<std::size_t>(v) - 1].path.c_str(),
                             programs[static_cast<std::size_t>(v) - 1].path.size());
        }
    }
}

// The receiver is started and stopped by the worker: the audio thread only
// says what it wants (0: off, else the port).
void RigLv2Plugin::askTracking()
{
    const bool on = taken[productrig::kParamTracking] >= 1.0f;
    trackingWanted.store(on ? static_cast<int>(taken[productrig::kParamTrackingPort]) : 0,
                         std::memory_order_release);
    if (schedule) {
        const Request r{Job::Track, 0};
        schedule->schedule_work(schedule->handle, sizeof r, &r);
    }
}

void RigLv2Plugin::track()
{
    const int port = trackingWanted.load(std::memory_order_acquire);
    const std::string why = tracking.set(port > 0, port);
    // The reason stays the processor's last refusal until tracking works.
    if (!why.empty() || processor->lastError() == trackingRefusal)
        processor->refuse(why);
    trackingRefusal = why;
    if (!why.empty()) {
        lv2_log_error(&logger, "%s: %s\n", productrig::kProductName, why.c_str());
    } else if (port > 0) {
        lv2_log_note(&logger, "%s: head tracking listens on 127.0.0.1 port %d\n",
                     productrig::kProductName, tracking.port());
    }
}

void RigLv2Plugin::readMessages()
{
    if (!controlIn)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(controlIn, ev)
    {
        if (ev->body.type != u.atomObject && ev->body.type != u.atomBlank)
            continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(obj, u.patchProperty, &property, u.patchValue, &value, 0);
        const LV2_URID key = property && property->type == u.atomUrid
                                 ? reinterpret_cast<const LV2_Atom_URID*>(property)->body
                                 : 0;
        const bool ours = key == u.decoderFile;
        if (obj->body.otype == u.patchSet && takeMasks(key, value))
            continue;
        if (obj->body.otype == u.patchGet && (!property || ours)) {
            tellFile = true;
        } else if (obj->body.otype == u.patchSet && ours && value && value->type == u.atomPath &&
                   schedule) {
            const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
            scheduleLoad(text, strnlen(text, std::min<uint32_t>(value->size, kMaxPathBytes + 1)));
        }
    }
}

bool RigLv2Plugin::takeMasks(LV2_URID property, const LV2_Atom* value)
{
    if ((property != u.mute && property != u.solo) || !value || value->type != u.atomLong ||
        value->size < sizeof(int64_t))
        return false;
    const auto mask =
        static_cast<std::uint64_t>(reinterpret_cast<const LV2_Atom_Long*>(value)->body);
    if (property == u.mute)
        processor->setMute(mask);
    else
        processor->setSolo(mask);
    return true;
}

void RigLv2Plugin::notify()
{
    if (!notifyOut)
        return;
    const uint32_t capacity = notifyOut->atom.size;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notifyOut), capacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    if (tellFile && playingFile[0] != '\0') {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, u.patchSet);
        lv2_atom_forge_key(&forge, u.patchProperty);
        lv2_atom_forge_urid(&forge, u.decoderFile);
        lv2_atom_forge_key(&forge, u.patchValue);
        lv2_atom_forge_path(&forge, playingFile.data(),
                            static_cast<uint32_t>(strnlen(playingFile.data(), kMaxPathBytes)));
        lv2_atom_forge_pop(&forge, &object);
    }
    tellFile = false;
    lv2_atom_forge_pop(&forge, &sequence);
}

void RigLv2Plugin::run(uint32_t frames)
{
    readControls();
    readMessages();
    bool connected = true;
    for (const float* in : inputs)
        connected = connected && in != nullptr;
    for (float* out : outputs)
        connected = connected && out != nullptr;
    if (connected) {
        processor->process(inputs, outputs, static_cast<int>(frames));
    } else {
        for (float* out : outputs)
            if (out)
                std::fill(out, out + frames, 0.0f);
    }
    if (latency)
        *latency = static_cast<float>(processor->latency());
    if (processor->needsCollect() && schedule) {
        const Request r{Job::Collect, 0};
        schedule->schedule_work(schedule->handle, sizeof r, &r);
    }
    notify();
}

std::string RigLv2Plugin::load(const std::string& text, const std::string& path,
                               LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle)
{
    const std::string why = kivrig::loadDecoderText(*processor, text, path);
    if (!why.empty()) {
        lv2_log_error(&logger, "%s: %s\n", productrig::kProductName, why.c_str());
        return why;
    }
    {
        const std::lock_guard<std::mutex> hold(fileLock);
        loadedFile = path;
    }
    if (respond && path.size() <= kMaxPathBytes)
        respond(handle, static_cast<uint32_t>(path.size() + 1), path.c_str());
    return "";
}

LV2_Worker_Status RigLv2Plugin::work(LV2_Worker_Respond_Function respond,
                                     LV2_Worker_Respond_Handle handle, uint32_t size,
                                     const void* data)
{
    Request r{};
    if (size < sizeof r)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&r, data, sizeof r);
    processor->collect();
    if (r.job == Job::Track)
        track();
    if (r.job != Job::Load || size < sizeof r + r.length + 1)
        return LV2_WORKER_SUCCESS;
    const std::string path(static_cast<const char*>(data) + sizeof r, r.length);
    std::string text;
    try {
        if (path.size() > kMaxPathBytes)
            throw kivrig::RigError("a decoder file's path of more than " +
                                   std::to_string(kMaxPathBytes) + " bytes is not taken");
        text = kivrig::readTextFile(path);
    } catch (const std::exception& e) {
        processor->refuse(e.what());
        lv2_log_error(&logger, "%s: %s\n", productrig::kProductName, e.what());
        return LV2_WORKER_SUCCESS;
    }
    load(text, path, respond, handle);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status RigLv2Plugin::workResponse(uint32_t size, const void* data)
{
    const auto* path = static_cast<const char*>(data);
    const std::size_t n = std::min<std::size_t>(strnlen(path, size), kMaxPathBytes);
    std::memcpy(playingFile.data(), path, n);
    playingFile[n] = '\0';
    tellFile = true;
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status RigLv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const int64_t muted = static_cast<int64_t>(processor->muted()),
                  soloed = static_cast<int64_t>(processor->soloed());
    store(handle, u.mute, &muted, sizeof muted, u.atomLong, flags);
    store(handle, u.solo, &soloed, sizeof soloed, u.atomLong, flags);
    if (!processor->hasDecoder())
        return LV2_STATE_SUCCESS;
    const std::string text = processor->content();
    std::string path;
    {
        const std::lock_guard<std::mutex> hold(fileLock);
        path = loadedFile;
    }
    store(handle, u.decoderText, text.c_str(), text.size() + 1, u.atomString, flags);
    store(handle, u.decoderPath, path.c_str(), path.size() + 1, u.atomString, flags);
    return LV2_STATE_SUCCESS;
}

LV2_State_Status RigLv2Plugin::restore(LV2_State_Retrieve_Function retrieve,
                                       LV2_State_Handle handle)
{
    auto text = [&](LV2_URID key) {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const void* v = retrieve(handle, key, &size, &type, &flags);
        return v && type == u.atomString && size > 0
                   ? std::string(static_cast<const char*>(v),
                                 strnlen(static_cast<const char*>(v), size))
                   : std::string();
    };
    // Masks a state holds replace the ones set; one without (a preset)
    // leaves them.
    for (LV2_URID key : {u.mute, u.solo}) {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const void* v = retrieve(handle, key, &size, &type, &flags);
        if (!v || type != u.atomLong || size != sizeof(int64_t))
            continue;
        int64_t mask = 0;
        std::memcpy(&mask, v, sizeof mask);
        if (key == u.mute)
            processor->setMute(static_cast<std::uint64_t>(mask));
        else
            processor->setSolo(static_cast<std::uint64_t>(mask));
    }
    processor->collect();
    const std::string decoder = text(u.decoderText);
    if (decoder.empty())
        return LV2_STATE_SUCCESS;
    std::string path = text(u.decoderPath);
    // The text saved is what plays: the file itself may be gone or changed.
    const std::string why =
        load(decoder, path.empty() ? "the session's decoder" : path, nullptr, nullptr);
    if (why.empty() && path.size() <= kMaxPathBytes) {
        std::memcpy(playingFile.data(), path.c_str(), path.size() + 1);
        tellFile = true;
    }
    restoredDecoder = why.empty();
    return why.empty() ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

}  // namespace lv2rig
