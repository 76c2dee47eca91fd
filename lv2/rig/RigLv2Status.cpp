/*
 * Turns a RigStatus into one timed LV2 atom object and back again. The constructor maps the
 * property names to URIDs once, so that forging and reading handle integers only. The writer puts
 * every field into the object or writes nothing at all; the reader takes the fields it finds with
 * the expected type and leaves the rest of the caller's status as it was.
 */
#include "RigLv2Status.h"

#include <lv2/atom/util.h>

#include <cstring>
#include <string>
#include <utility>

namespace lv2rig {

namespace {

// Prefix of the property names: the suffix "Mute" gives a name ending in #statusMute. Writer and
// reader must agree on these names.
constexpr const char* kBase = "urn:quelmar:KivAmbiDecRig#status";

// Room for the event and the object with every property but the texts' bytes.
constexpr uint32_t kFixedBytes = 512;

// At most N - 1, so an array without a terminator is not read past its end.
template <std::size_t N>
uint32_t length(const std::array<char, N>& text)
{
    return static_cast<uint32_t>(strnlen(text.data(), N - 1));
}

// The atom's size bounds the search for the terminator, so a string sent without one stays within
// its body.
template <std::size_t N>
void readText(const LV2_Atom* atom, LV2_URID type, std::array<char, N>& into)
{
    if (atom && atom->type == type)
        setText(into, std::string_view(static_cast<const char*>(LV2_ATOM_BODY_CONST(atom)),
                                       strnlen(static_cast<const char*>(LV2_ATOM_BODY_CONST(atom)),
                                               atom->size)));
}

// Type and size are both checked before the cast: a Long needs 8 body bytes, and an Int in its
// place is passed over.
template <typename T, typename Atom>
void readNumber(const LV2_Atom* atom, LV2_URID type, T& into)
{
    if (atom && atom->type == type && atom->size >= sizeof(Atom::body))
        into = static_cast<T>(reinterpret_cast<const Atom*>(atom)->body);
}

}  // namespace

RigStatusAtoms::RigStatusAtoms(LV2_URID_Map* map)
{
    auto id = [&](const char* uri) { return map->map(map->handle, uri); };
    auto field = [&](const char* suffix) { return id((std::string(kBase) + suffix).c_str()); };
    object = id(kStatusUri);
    decoders = field("Decoders");
    latency = field("Latency");
    rate = field("SampleRate");
    mute = field("Mute");
    solo = field("Solo");
    noise = field("Noise");
    name = field("Name");
    figures = field("Figures");
    refusal = field("Refusal");
    atomLong = id(LV2_ATOM__Long);
    atomInt = id(LV2_ATOM__Int);
    atomDouble = id(LV2_ATOM__Double);
    atomString = id(LV2_ATOM__String);
}

// Expects an open sequence in the forge. The room is checked before the first write, so false
// leaves no partial event: with empty texts, 8192 bytes and offset 7700, 8212 are needed and it
// refuses.
bool RigStatusAtoms::forge(LV2_Atom_Forge& f, const RigStatus& s) const
{
    const uint32_t need =
        kFixedBytes + length(s.name) + length(s.figures) + length(s.refusal);
    if (f.size < f.offset + need)
        return false;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time(&f, 0);
    lv2_atom_forge_object(&f, &frame, 0, object);
    lv2_atom_forge_key(&f, decoders);
    lv2_atom_forge_long(&f, s.decoders);
    lv2_atom_forge_key(&f, latency);
    lv2_atom_forge_int(&f, s.latency);
    lv2_atom_forge_key(&f, rate);
    lv2_atom_forge_double(&f, s.sampleRate);
    for (auto [key, mask] : {std::pair{mute, s.mute}, {solo, s.solo}, {noise, s.noise}}) {
        lv2_atom_forge_key(&f, key);
        // The cast keeps all 64 bits; a mask with bit 63 set travels as a negative Long and reads
        // back unchanged.
        lv2_atom_forge_long(&f, static_cast<int64_t>(mask));
    }
    lv2_atom_forge_key(&f, name);
    lv2_atom_forge_string(&f, s.name.data(), length(s.name));
    lv2_atom_forge_key(&f, figures);
    lv2_atom_forge_string(&f, s.figures.data(), length(s.figures));
    lv2_atom_forge_key(&f, refusal);
    lv2_atom_forge_string(&f, s.refusal.data(), length(s.refusal));
    // Until this pop, whatever is forged counts towards the object's size.
    lv2_atom_forge_pop(&f, &frame);
    return true;
}

bool RigStatusAtoms::read(const LV2_Atom_Object* o, RigStatus& s) const
{
    if (!o || o->body.otype != object)
        return false;
    const LV2_Atom *d = nullptr, *l = nullptr, *r = nullptr, *m = nullptr, *so = nullptr,
                   *no = nullptr, *na = nullptr, *fi = nullptr, *re = nullptr;
    // The 0 ends the argument list; a property not found leaves its pointer null, which the
    // readers below skip.
    lv2_atom_object_get(o, decoders, &d, latency, &l, rate, &r, mute, &m, solo, &so, noise, &no,
                        name, &na, figures, &fi, refusal, &re, 0);
    readNumber<int64_t, LV2_Atom_Long>(d, atomLong, s.decoders);
    readNumber<int32_t, LV2_Atom_Int>(l, atomInt, s.latency);
    readNumber<double, LV2_Atom_Double>(r, atomDouble, s.sampleRate);
    readNumber<uint64_t, LV2_Atom_Long>(m, atomLong, s.mute);
    readNumber<uint64_t, LV2_Atom_Long>(so, atomLong, s.solo);
    readNumber<uint64_t, LV2_Atom_Long>(no, atomLong, s.noise);
    readText(na, atomString, s.name);
    readText(fi, atomString, s.figures);
    readText(re, atomString, s.refusal);
    return true;
}

}  // namespace lv2rig
