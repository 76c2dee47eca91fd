/*
 * Runs the rig's player under an LV2 host, split between the audio thread and the host's worker.
 * Each run() takes changed controls and patch messages, processes the block, then writes what the
 * UI is to know to the notify port. Reading a decoder file and starting the tracking receiver go
 * to work() as a Request; Reply messages come back through workResponse(), which fills playingFile
 * and status. The flags tellFile and tellStatus mark what notify() has to send. save() and
 * restore() carry the decoder's text and the masks; restore() loads without the worker and updates
 * the status itself.
 */
#include "RigLv2Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "RigError.h"
#include "files/DecoderText.h"
#include "files/LayoutJson.h"

namespace lv2rig {

namespace {

// What the audio thread asks of the worker.
enum class Job : uint32_t { Load, Collect, Track };

// Copied with memcpy to and from the host's message bytes, so it must stay plain data. A Load
// request is followed by length bytes and a zero.
struct Request {
    Job job;
    uint32_t length;  // of the path that follows, without its end
};

// What the worker answers, each followed by its text with its end: the file
// taken (its path); the decoder that plays (its name, an end, its figures);
// the last refusal ("" for none).
enum class Reply : uint32_t { Taken, About, Refused };

// Builds the message on the stack, N bytes at most. The kind and two ends are set aside; the first
// text may fill the room left, and the second gets what the first did not use. With N = 20 and a
// 4-byte kind the room is 14, so a first text of 10 leaves 4.
template <std::size_t N>
void respondWith(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                 Reply kind, std::string_view first, std::string_view second = {},
                 bool two = false)
{
    char message[N];
    const std::size_t room = N - sizeof kind - 2;
    const std::size_t a = std::min(first.size(), room), b = std::min(second.size(), room - a);
    std::memcpy(message, &kind, sizeof kind);
    std::memcpy(message + sizeof kind, first.data(), a);
    message[sizeof kind + a] = '\0';
    std::size_t size = sizeof kind + a + 1;
    if (two) {
        std::memcpy(message + size, second.data(), b);
        message[size + b] = '\0';
        size += b + 1;
    }
    respond(handle, static_cast<uint32_t>(size), message);
}

// Walks the host's null-ended list; a null list or a URI not in it gives null. The caller must
// name the type that belongs to the URI, as the data is cast unseen.
template <typename T>
const T* feature(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0)
            return static_cast<const T*>(features[i]->data);
    return nullptr;
}

// The most frames a run() may take (the host's maxBlockLength, else its
// nominal one), and those it mostly takes (nominal, else the most).
struct BlockLengths {
    int most = RigLv2Plugin::kDefaultBlockLength;
    int usual = RigLv2Plugin::kDefaultBlockLength;
};

BlockLengths blockLengthsOf(const LV2_Feature* const* features, LV2_URID_Map* map)
{
    const auto* options = feature<LV2_Options_Option>(features, LV2_OPTIONS__options);
    const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominal = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    int most = 0, usual = 0;
    for (const LV2_Options_Option* o = options; o && o->key; ++o) {
        if (o->type != intType || !o->value)
            continue;
        const int32_t v = *static_cast<const int32_t*>(o->value);
        if (o->key == maxBlock)
            most = v;
        else if (o->key == nominal)
            usual = v;
    }
    BlockLengths b;
    // A nominal length alone serves for both values. A maximum of 1024 with a nominal of 256 gives
    // 1024 and 256; a nominal above the maximum falls back to it, so 512 and 1024 give 512 twice.
    if (most <= 0)
        most = usual;
    if (most > 0 && most <= 8192)
        b.most = most;
    b.usual = usual > 0 && usual <= b.most ? usual : b.most;
    return b;
}

}  // namespace

RigLv2Plugin* RigLv2Plugin::create(double rate, const LV2_Feature* const* features)
{
    auto* map = const_cast<LV2_URID_Map*>(feature<LV2_URID_Map>(features, LV2_URID__map));
    auto* schedule = const_cast<LV2_Worker_Schedule*>(
        feature<LV2_Worker_Schedule>(features, LV2_WORKER__schedule));
    auto* log = const_cast<LV2_Log_Log*>(feature<LV2_Log_Log>(features, LV2_LOG__log));
    // The URID map is the one feature needed; without a schedule no decoder is loaded from a file
    // and tracking stays off. Written this way round, the test also turns down a rate that is not
    // a number.
    if (!map || !(rate > 0.0 && rate < 1e7))
        return nullptr;
    const BlockLengths blocks = blockLengthsOf(features, map);
    auto* plugin = new RigLv2Plugin(rate, blocks.most, map, schedule, log);
    plugin->processor->setUsualBlock(blocks.usual);
    return plugin;
}

RigLv2Plugin::RigLv2Plugin(double rate, int block, LV2_URID_Map* map, LV2_Worker_Schedule* s,
                           LV2_Log_Log* log)
    : processor(std::make_unique<kivrig::RigPlayer>(rate, block)),
      tracking(processor->rotation()), schedule(s), statusAtoms(map)
{
    auto id = [&](const char* uri) { return map->map(map->handle, uri); };
    u = {id(LV2_ATOM__Path),     id(LV2_ATOM__String),        id(LV2_ATOM__Long),
         id(LV2_ATOM__Object),   id(LV2_ATOM__Blank),         id(LV2_ATOM__URID),
         id(LV2_ATOM__Sequence), id(LV2_ATOM__eventTransfer), id(LV2_PATCH__Set),
         id(LV2_PATCH__Get),     id(LV2_PATCH__property),     id(LV2_PATCH__value),
         id(kDecoderFileUri),    id(kDecoderTextUri),         id(kDecoderPathUri),
         id(kMuteUri),           id(kSoloUri),                id(kNoiseUri)};
    lv2_log_logger_init(&logger, map, log);
    lv2_atom_forge_init(&forge, map);
    for (const productrig::RigParameterInfo& p : productrig::rigParameters())
        taken[p.index] = p.defaultValue;
    programs = productrig::installedPrograms();
    // Nothing reads the output levels until a UI shows them.
    processor->meters().wanted.store(false, std::memory_order_relaxed);
    status.sampleRate = rate;
}

void RigLv2Plugin::watch(bool showing)
{
    // fetch_add returns the count before the change, so the step is added again to get the new
    // one. With two UIs open, closing one goes from 2 to 1 and the levels stay wanted.
    const int now = watchers.fetch_add(showing ? 1 : -1, std::memory_order_acq_rel) +
                    (showing ? 1 : -1);
    processor->meters().wanted.store(now > 0, std::memory_order_relaxed);
}

bool RigLv2Plugin::describe(kivrig::DecoderDescription* into) const
{
    if (!into || !processor->hasDecoder())
        return false;
    *into = processor->description();
    return true;
}

void RigLv2Plugin::scheduleLoad(const char* path, std::size_t length)
{
    // The path, at most kMaxPathBytes, goes to the worker as it is; a
    // longer one arrives cut short, and the worker refuses it.
    if (!schedule)
        return;
    // Holds the longest case: the request, kMaxPathBytes + 1 path bytes and the end. That one byte
    // over the limit is what lets work() see that the path was too long.
    char message[sizeof(Request) + kMaxPathBytes + 2];
    const Request r{Job::Load,
                    static_cast<uint32_t>(std::min<std::size_t>(length, kMaxPathBytes + 1))};
    std::memcpy(message, &r, sizeof r);
    std::memcpy(message + sizeof r, path, r.length);
    message[sizeof r + r.length] = '\0';
    schedule->schedule_work(schedule->handle, static_cast<uint32_t>(sizeof r + r.length + 1),
                            message);
}

// The ranges are tested in rising order, so inputs must be numbered below outputs and outputs
// below the controls. Only the address is kept; run() and its helpers use it later and check it
// for null.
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
    // restore() sets this when a decoder came from the state, and it holds for one block. A
    // decoder number that the host sets along with that state is then noted in taken but not
    // loaded, so it does not replace the restored text.
    const bool restored = restoredDecoder;
    restoredDecoder = false;
    for (const productrig::RigParameterInfo& p : productrig::rigParameters()) {
        const float* port = controls[p.index];
        float v = port ? *port : p.defaultValue;
        // A refused value leaves taken alone. Decoder numbers count from 1: 3 loads programs[2],
        // while 0 or a number past the list loads nothing.
        if (v != taken[p.index] && p.accept(v)) {
            taken[p.index] = v;
            if (p.apply)
                p.apply(*processor, v);
            else if (p.index == productrig::kParamTracking ||
                     p.index == productrig::kParamTrackingPort)
                continue;  // askTracking() takes both at once
            else if (!restored && v >= 1.0f && v <= static_cast<float>(programs.size()))
                scheduleLoad(programs[static_cast<std::size_t>(v) - 1].path.c_str(),
                             programs[static_cast<std::size_t>(v) - 1].path.size());
        }
    }
}

// The receiver is started and stopped by the worker: the audio thread only
// says what it wants (0: off, else the port), once the switch and the port
// of a block are both read, and only when that differs from what it last
// asked for; a job the host had no room for is asked for again next block.
void RigLv2Plugin::askTracking()
{
    const bool on = taken[productrig::kParamTracking] >= 1.0f;
    const int wanted = on ? static_cast<int>(taken[productrig::kParamTrackingPort]) : 0;
    if (wanted == trackingAsked || !schedule)
        return;
    // Stored before the job is scheduled, and released so that the worker's acquire sees it. If
    // several jobs wait, each reads the latest wish, not the one it was sent for.
    trackingWanted.store(wanted, std::memory_order_release);
    const Request r{Job::Track, 0};
    if (schedule->schedule_work(schedule->handle, sizeof r, &r) == LV2_WORKER_SUCCESS)
        trackingAsked = wanted;
}

void RigLv2Plugin::track()
{
    const int port = trackingWanted.load(std::memory_order_acquire);
    const bool already = tracking.listening() && tracking.port() == port;
    const std::string why = tracking.set(port > 0, port);
    // The reason stays the processor's last refusal until tracking works.
    if (!why.empty() || processor->lastError() == trackingRefusal)
        processor->refuse(why);
    trackingRefusal = why;
    if (!why.empty()) {
        lv2_log_error(&logger, "%s: %s\n", productrig::kProductName, why.c_str());
    } else if (port > 0 && !already) {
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
        // A Get without a property asks for both file and status; one for the decoder file asks
        // for the file alone. The flags are served by notify() at the end of the same run().
        if (obj->body.otype == u.patchGet && (!property || ours)) {
            tellFile = true;
            tellStatus = tellStatus || !property;
        } else if (obj->body.otype == u.patchSet && ours && value && value->type == u.atomPath &&
                   schedule) {
            const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
            scheduleLoad(text, strnlen(text, std::min<uint32_t>(value->size, kMaxPathBytes + 1)));
        }
    }
}

bool RigLv2Plugin::takeMasks(LV2_URID property, const LV2_Atom* value)
{
    // False means the message was not a usable mask, and the caller looks at it further. Masks
    // travel as signed 64-bit atoms and keep their bits, so -1 is all 64 outputs. The new status
    // is sent back so that the UI sees what was taken.
    if ((property != u.mute && property != u.solo && property != u.noise) || !value ||
        value->type != u.atomLong || value->size < sizeof(int64_t))
        return false;
    const auto mask =
        static_cast<std::uint64_t>(reinterpret_cast<const LV2_Atom_Long*>(value)->body);
    if (property == u.mute)
        processor->setMute(status.mute = mask);
    else if (property == u.solo)
        processor->setSolo(status.solo = mask);
    else
        processor->setNoise(status.noise = mask);
    tellStatus = true;
    return true;
}

void RigLv2Plugin::notify()
{
    if (!notifyOut)
        return;
    // The host leaves the buffer's capacity in the atom's size. The sequence head written below
    // replaces it, so it is read first; that head is written even with nothing to tell, and the
    // host then finds an empty sequence.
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
    // Where the buffer is full the status waits for the next block.
    if (tellStatus && statusAtoms.forge(forge, status))
        tellStatus = false;
    lv2_atom_forge_pop(&forge, &sequence);
}

void RigLv2Plugin::run(uint32_t frames)
{
    // Controls and messages come before process(), so masks act on this block, and notify() comes
    // last, so that it can tell of masks and latency that changed in it.
    readControls();
    askTracking();
    readMessages();
    // process() gets complete sets of buffers only. With one missing, the outputs that are there
    // get silence, not what was left in their memory.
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
    const int late = processor->latency();
    if (late != status.latency) {
        status.latency = late;
        tellStatus = true;
    }
    if (latency)
        *latency = static_cast<float>(late);
    // The audio thread leaves this to the worker. The result is not looked at: as long as
    // needsCollect() holds, the next block asks again.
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
    // Called by work() with a respond function and by restore() with none. loadedFile changes only
    // once the text has been taken, so after a refusal it still names the decoder before it.
    const std::string why = kivrig::loadDecoderText(*processor, text, path);
    if (!why.empty()) {
        lv2_log_error(&logger, "%s: %s\n", productrig::kProductName, why.c_str());
        return why;
    }
    {
        // save() may read the path while the worker sets it, hence the lock.
        const std::lock_guard<std::mutex> hold(fileLock);
        loadedFile = path;
    }
    if (respond && path.size() <= kMaxPathBytes)
        respondWith<sizeof(Reply) + kMaxPathBytes + 2>(respond, handle, Reply::Taken, path);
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
        tellOutcome(respond, handle);
        return LV2_WORKER_SUCCESS;
    }
    load(text, path, respond, handle);
    tellOutcome(respond, handle);
    return LV2_WORKER_SUCCESS;
}

void RigLv2Plugin::tellOutcome(LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle)
{
    // A little over the status's room, so that the status cuts the texts
    // (at a character's start), not the message.
    constexpr std::size_t kAbout =
        sizeof(Reply) + RigStatus::kNameBytes + RigStatus::kFiguresBytes + 8;
    if (processor->hasDecoder()) {
        const kivrig::DecoderDescription d = processor->description();
        // The name is cut first so that it cannot use up the figures' room: kNameBytes - 1 of it
        // still leave kFiguresBytes + 7 bytes for them.
        respondWith<kAbout>(respond, handle, Reply::About,
                            std::string_view(d.name).substr(0, RigStatus::kNameBytes - 1),
                            d.description, true);
    }
    // Sent last and even when empty: workResponse() raises tellStatus on this one, so the UI gets
    // name, figures and refusal together.
    respondWith<sizeof(Reply) + RigStatus::kRefusalBytes + 8>(respond, handle, Reply::Refused,
                                                          processor->lastError());
}

// Does for restore() what the About and Refused replies do after work(), and takes the masks as
// well, which a state may have changed.
void RigLv2Plugin::takeOutcome()
{
    if (processor->hasDecoder()) {
        const kivrig::DecoderDescription d = processor->description();
        setText(status.name, d.name);
        setText(status.figures, d.description);
    }
    setText(status.refusal, processor->lastError());
    status.mute = processor->muted();
    status.solo = processor->soloed();
    ++status.decoders;
    tellStatus = true;
}

LV2_Worker_Status RigLv2Plugin::workResponse(uint32_t size, const void* data)
{
    Reply kind{};
    if (size <= sizeof kind)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&kind, data, sizeof kind);
    const char* text = static_cast<const char*>(data) + sizeof kind;
    const std::size_t room = size - sizeof kind, n = strnlen(text, room);
    const std::string_view first(text, n);
    if (kind == Reply::Taken) {
        const std::size_t cut = std::min<std::size_t>(n, kMaxPathBytes);
        std::memcpy(playingFile.data(), text, cut);
        playingFile[cut] = '\0';
        tellFile = true;
    } else if (kind == Reply::About) {
        setText(status.name, first);
        // For the name Quad and the figures abc, size is 4 + 5 + 4 = 13, room is 9 and n is 4, so
        // the figures start at text + 5 with 4 bytes left. Where the first text has no end, n
        // equals room and the second is empty.
        const char* second = n < room ? text + n + 1 : text + n;
        setText(status.figures, std::string_view(second, strnlen(second, room - std::min(room, n + 1))));
    } else if (kind == Reply::Refused) {
        setText(status.refusal, first);
        ++status.decoders;  // the last of a file's replies
        tellStatus = true;
    }
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status RigLv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const int64_t muted = static_cast<int64_t>(processor->muted()),
                  soloed = static_cast<int64_t>(processor->soloed());
    // Stored ahead of the decoder test, so a session without a decoder keeps its masks too. The
    // noise mask is left out: test noise does not come back with a session.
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
    // Gives an empty string for a key that is missing or of another type, so such an entry counts
    // as absent.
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
    // A state without a decoder is not an error: nothing is loaded, and the status is told for the
    // masks' sake.
    if (decoder.empty()) {
        takeOutcome();
        return LV2_STATE_SUCCESS;
    }
    std::string path = text(u.decoderPath);
    // The text saved is what plays: the file itself may be gone or changed.
    const std::string why =
        load(decoder, path.empty() ? "the session's decoder" : path, nullptr, nullptr);
    // LV2 does not let restore() run beside run(), so playingFile is set directly, where a load by
    // the worker goes through workResponse(). A path too long for it is not told.
    if (why.empty() && path.size() <= kMaxPathBytes) {
        std::memcpy(playingFile.data(), path.c_str(), path.size() + 1);
        tellFile = true;
    }
    restoredDecoder = why.empty();
    takeOutcome();
    return why.empty() ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

}  // namespace lv2rig
