/*
 * Keeps the UI's own copy of the plug-in's state and moves changes both ways through the host. A
 * turned control goes from setByUser() to the host as a plain float; decoder files and masks go
 * out through send() as patch messages. portEvent() is the way back and fills values, file and
 * status. The changes counter ties these together: it is raised when a file, a status or a mask
 * comes in or is set, and decoder() builds a new description only when it has moved since the last
 * one.
 */
#include "RigLv2EditorModel.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AEffGUIEditor.h"
#include "RigLv2Ports.h"
#include "RigPrograms.h"
#include "files/DecoderText.h"

namespace lv2rig {

namespace {

using productrig::RigParameterInfo;

bool isParameter(int index) { return index >= 0 && index < productrig::kNumRigParams; }

// Where each of the editor's controls sits in the table.
constexpr int kTableIndex[kRigParameterCount] = {
    productrig::kParamInput,     productrig::kParamGain,    productrig::kParamBass,
    productrig::kParamCrossover, productrig::kParamSubGain, productrig::kParamSubChannel};

// An output outside 0 to 63 gives no bit, so setting it leaves a mask as it was and asking for it
// gives false.
uint64_t bit(int output) { return output >= 0 && output < 64 ? uint64_t{1} << output : 0; }

uint64_t with(uint64_t mask, int output, bool on)
{
    return on ? mask | bit(output) : mask & ~bit(output);
}

// The highest output channel a decoder's speakers feed.
int outputsOf(const kivrig::DecoderDescription& d)
{
    int most = 0;
    for (const auto& s : d.layout.speakers)
        most = std::max(most, s.channel);
    return most;
}

}  // namespace

RigLv2EditorModel::RigLv2EditorModel(const Host& h) : host(h), statusAtoms(h.map)
{
    // The ids are assigned by position, so their order below must be that of the struct's fields.
    auto id = [&](const char* uri) { return host.map->map(host.map->handle, uri); };
    u = {id(LV2_ATOM__eventTransfer), id(LV2_ATOM__Object), id(LV2_ATOM__Blank),
         id(LV2_ATOM__URID),          id(LV2_ATOM__Path),   id(LV2_PATCH__Set),
         id(LV2_PATCH__Get),          id(LV2_PATCH__property), id(LV2_PATCH__value),
         id(kDecoderFileUri),         id(kMuteUri),         id(kSoloUri),
         id(kNoiseUri)};
    lv2_atom_forge_init(&forge, host.map);
    for (const RigParameterInfo& p : productrig::rigParameters())
        values[p.index] = p.defaultValue;
    // From here on host.access alone says whether the instance can be used; the destructor,
    // meters() and describe() test nothing else.
    if (!host.access || !host.instance)
        host.access = nullptr;
    if (host.access)
        host.access->watch(host.instance, true);
}

RigLv2EditorModel::~RigLv2EditorModel()
{
    // Takes back the watch of the constructor; the plug-in counts its watchers and would otherwise
    // go on wanting meter levels.
    if (host.access)
        host.access->watch(host.instance, false);
}

// A patch:Get without a property: the plug-in takes it as a request for both its file and its
// status.
void RigLv2EditorModel::askPlugin() { send(u.patchGet, 0, nullptr, nullptr); }

void RigLv2EditorModel::portEvent(uint32_t port, uint32_t size, uint32_t protocol,
                                  const void* buffer)
{
    if (!buffer)
        return;
    if (protocol == u.eventTransfer && size >= sizeof(LV2_Atom)) {
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        if (sizeof(LV2_Atom) + atom->size <= size)
            takeAtom(atom);
        return;
    }
    if (protocol != 0 || size != sizeof(float) || port < kFirstControlPort ||
        port >= kFirstControlPort + productrig::kNumRigParams)
        return;
    const int index = static_cast<int>(port - kFirstControlPort);
    float v;
    std::memcpy(&v, buffer, sizeof v);
    // The host's echo of a value setByUser() just wrote is equal to the one held and ends here, so
    // the editor is not told twice.
    if (!productrig::rigParameter(index).accept(v) || v == values[index])
        return;
    values[index] = v;
    if (editor)
        editor->setParameter(index, value(index));
}

void RigLv2EditorModel::takeAtom(const LV2_Atom* atom)
{
    if (atom->type != u.object && atom->type != u.blank)
        return;
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (statusAtoms.read(obj, status)) {
        ++changes;
        return;
    }
    const LV2_Atom* property = nullptr;
    const LV2_Atom* v = nullptr;
    // Keys that are absent leave their pointers null; only a patch:Set of the decoder file with a
    // path value gets past the test below.
    lv2_atom_object_get(obj, u.property, &property, u.value, &v, 0);
    if (obj->body.otype != u.patchSet || !property || property->type != u.urid ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != u.decoderFile || !v ||
        v->type != u.path)
        return;
    const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(v));
    // The atom's size bounds the read, whether or not the text has its end.
    file.assign(text, strnlen(text, v->size));
    ++changes;
}

// The editor works with 0 to 1, the table with physical units: in a range of -12 to 12 the value 6
// gives 18 / 24 = 0.75. An empty range gives 0 instead of a division by zero.
float RigLv2EditorModel::value(int index)
{
    if (!isParameter(index))
        return 0.0f;
    const RigParameterInfo& p = productrig::rigParameter(index);
    return p.max > p.min ? (values[index] - p.min) / (p.max - p.min) : 0.0f;
}

void RigLv2EditorModel::setByUser(int index, float normal)
{
    if (!isParameter(index))
        return;
    const RigParameterInfo& p = productrig::rigParameter(index);
    // The reverse of value(): 0.75 in a range of -12 to 12 gives -12 + 0.75 * 24 = 6. The write
    // below uses protocol 0, a plain float, and the editor is told the value as taken.
    float physical = p.min + std::clamp(normal, 0.0f, 1.0f) * (p.max - p.min);
    if (!p.accept(physical))
        return;
    values[index] = physical;
    if (host.write)
        host.write(host.controller, controlPort(index), sizeof(float), 0, &values[index]);
    if (editor)
        editor->setParameter(index, value(index));
}

void RigLv2EditorModel::beginGesture(int index)
{
    if (isParameter(index) && host.touch)
        host.touch->touch(host.touch->handle, controlPort(index), true);
}

void RigLv2EditorModel::endGesture(int index)
{
    if (isParameter(index) && host.touch)
        host.touch->touch(host.touch->handle, controlPort(index), false);
}

// As the VST edition shows its parameters.
void RigLv2EditorModel::displayText(int index, char* text, std::size_t capacity)
{
    if (!text || capacity == 0)
        return;
    text[0] = '\0';
    if (!isParameter(index))
        return;
    const RigParameterInfo& p = productrig::rigParameter(index);
    const float v = values[index];
    if (p.isChoice())
        std::snprintf(text, capacity, "%s",
                      p.choices[std::clamp(static_cast<int>(v - p.min), 0, p.steps - 1)]);
    else if (p.integer)
        std::snprintf(text, capacity, "%d", static_cast<int>(v));
    else
        std::snprintf(text, capacity, "%.1f", static_cast<double>(v));
}

// -1 stands for a control without a parameter, and isParameter() makes the other methods ignore
// it.
int RigLv2EditorModel::parameterIndex(RigParameter parameter)
{
    const auto at = static_cast<std::size_t>(parameter);
    return at < kRigParameterCount ? kTableIndex[at] : -1;
}

int RigLv2EditorModel::parameterSteps(int index)
{
    if (!isParameter(index))
        return 0;
    const RigParameterInfo& p = productrig::rigParameter(index);
    if (p.isChoice())
        return p.steps;
    // A whole-number range counts both ends, so 0 to 24 has 25 steps; 0 means continuous.
    return p.integer ? static_cast<int>(p.max - p.min) + 1 : 0;
}

std::shared_ptr<const kivrig::DecoderDescription> RigLv2EditorModel::decoder()
{
    // describedAt starts at 0 and changes at 1, so the first call builds a description.
    if (describedAt != changes)
        describe();
    return shown;
}

void RigLv2EditorModel::describe()
{
    // Noted before the attempt, so a file that cannot be read is not tried again on each call,
    // only after the next change.
    describedAt = changes;
    if (host.access) {
        auto d = std::make_shared<kivrig::DecoderDescription>();
        shown = host.access->decoder(host.instance, d.get()) ? std::move(d) : nullptr;
        return;
    }
    if (file.empty() && status.name[0] == '\0') {
        shown = nullptr;
        return;
    }
    auto d = std::make_shared<kivrig::DecoderDescription>();
    try {
        std::string text;
        *d = kivrig::readDecoderText(file, &text);
    } catch (const std::exception&) {
        // The file is gone or changed (the session keeps the decoder's
        // text): what the plug-in tells of it, without its speakers.
        *d = kivrig::DecoderDescription{};
        d->name = status.name.data();
    }
    restingMeters.outputsInUse.store(outputsOf(*d), std::memory_order_relaxed);
    shown = std::move(d);
}

kivrig::RigMeters& RigLv2EditorModel::meters()
{
    return host.access ? *host.access->meters(host.instance) : restingMeters;
}

void RigLv2EditorModel::load(const std::string& path) { send(u.patchSet, u.decoderFile, &path, nullptr); }

std::vector<std::string> RigLv2EditorModel::decoderFolders()
{
    return productrig::decoderFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                      std::getenv("XDG_DATA_DIRS"));
}

bool RigLv2EditorModel::muted(int output) { return (status.mute & bit(output)) != 0; }
bool RigLv2EditorModel::soloed(int output) { return (status.solo & bit(output)) != 0; }
bool RigLv2EditorModel::noise(int output) { return (status.noise & bit(output)) != 0; }

void RigLv2EditorModel::setMuted(int output, bool on)
{
    // The mask is changed here at once for the editor to show; the plug-in's next status message
    // then replaces it with what it holds.
    sendMask(u.mute, status.mute = with(status.mute, output, on));
}

void RigLv2EditorModel::setSoloed(int output, bool on)
{
    sendMask(u.solo, status.solo = with(status.solo, output, on));
}

void RigLv2EditorModel::setNoise(int output, bool on)
{
    sendMask(u.noise, status.noise = with(status.noise, output, on));
}

void RigLv2EditorModel::sendMask(LV2_URID property, uint64_t mask)
{
    const auto value = static_cast<int64_t>(mask);
    send(u.patchSet, property, nullptr, &value);
    ++changes;
}

void RigLv2EditorModel::send(LV2_URID kind, LV2_URID property, const std::string* path,
                             const int64_t* mask)
{
    if (!host.write)
        return;
    // 256 bytes cover headers, keys and padding: a mask message takes 16 + 24 + 24 = 64 for the
    // object, property and value. The path's length comes on top.
    message.assign(256 + (path ? path->size() : 0), 0);
    lv2_atom_forge_set_buffer(&forge, message.data(), message.size());
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge, &frame, 0, kind);
    if (property) {
        lv2_atom_forge_key(&forge, u.property);
        lv2_atom_forge_urid(&forge, property);
    }
    if (path || mask)
        lv2_atom_forge_key(&forge, u.value);
    if (path)
        lv2_atom_forge_path(&forge, path->c_str(), static_cast<uint32_t>(path->size()));
    else if (mask)
        lv2_atom_forge_long(&forge, *mask);
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = lv2_atom_forge_deref(&forge, ref);
    host.write(host.controller, kControlInPort, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
               u.eventTransfer, atom);
}

}  // namespace lv2rig
