// What the rig edition tells its UI on the notify port beside the decoder
// file's patch:Set: a private object (kStatusUri) with the decoder's name
// and figures, its latency, the stream's rate, why the last file was
// refused, the outputs muted, soloed and playing test noise, and a count
// that changes with every decoder taken or refused. The plug-in's audio
// thread writes it from the fixed arrays below (no allocation); the UI reads
// it back into the same structure.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace lv2rig {

constexpr const char* kStatusUri = "urn:quelmar:KivAmbiDecRig#Status";

struct RigStatus {
    static constexpr std::size_t kNameBytes = 128;
    static constexpr std::size_t kFiguresBytes = 1024;
    static constexpr std::size_t kRefusalBytes = 1024;

    int64_t decoders = 0;  // decoders taken and files refused so far
    int32_t latency = 0;   // frames
    double sampleRate = 0.0;
    uint64_t mute = 0, solo = 0, noise = 0;  // bit k: output k
    // Texts cut at their size (at a character's start), each ending in '\0'.
    std::array<char, kNameBytes> name{};
    std::array<char, kFiguresBytes> figures{};
    std::array<char, kRefusalBytes> refusal{};
};

// Copies text into a status text, cut short where it does not fit.
template <std::size_t N>
void setText(std::array<char, N>& into, std::string_view text)
{
    std::size_t n = text.size() < N ? text.size() : N - 1;
    if (n < text.size())  // never half a UTF-8 sequence
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    for (std::size_t i = 0; i < n; ++i)
        into[i] = text[i];
    into[n] = '\0';
}

class RigStatusAtoms {
public:
    explicit RigStatusAtoms(LV2_URID_Map* map);

    // One event at frame 0 of the sequence being forged; false where the
    // buffer had no room for it (nothing half written is left counted).
    bool forge(LV2_Atom_Forge& forge, const RigStatus& status) const;
    // false for any other object (status keeps what it held).
    bool read(const LV2_Atom_Object* object, RigStatus& status) const;

private:
    LV2_URID object, decoders, latency, rate, mute, solo, noise, name, figures, refusal;
    LV2_URID atomLong, atomInt, atomDouble, atomString;
};

}  // namespace lv2rig
