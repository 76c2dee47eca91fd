/*
 * Runs the decoding engine on buffers that an LV2 host connects. Connecting a port only stores its
 * pointer; each block then reads the control ports, passes changed values to the engine and
 * decodes from the input to the output buffers. Activation only sets flags, and the engine's
 * resume waits for the first block that has all its audio buffers. The control values last read
 * are also kept in atomics, so another thread can follow them.
 */
#include "Lv2Decoder.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "AmbiDecoderClass.h"
#include "Programs.h"

namespace lv2shell {

using namespace product;

Lv2Decoder::Lv2Decoder(double rate, int blockLength)
    : decoder(std::make_unique<KivAmbisonicDecoder>(kNumOfferedLayouts, DecList, kNumInputs,
                                                    kNumOutputs, blockLength))
{
    const ProgramPreset& initial = initialProgram(0);
    for (int i = 0; i < kNumParams; ++i) {
        apply(*decoder, i, initial.values[i]);
        // Starts from the bits of the port's value for this setting, so a control that still holds
        // exactly that value causes no setter call in the first block.
        taken[i] = std::bit_cast<uint32_t>(portValueOf(parameter(i), initial.values[i]));
        ran[i].store(NAN, std::memory_order_relaxed);
    }
    // A rate beyond float's range (no host announces one) as the largest;
    // the engine brings any rate it cannot use to one it can.
    decoder->setFS(static_cast<float>(std::min(rate, static_cast<double>(FLT_MAX))));
}

Lv2Decoder::~Lv2Decoder() = default;

bool Lv2Decoder::usableRate(double rate) { return std::isfinite(rate) && rate > 0.0; }

int Lv2Decoder::blockLengthOf(const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    // Option keys are URIDs that only the host's map can give, so without it the options cannot be
    // read.
    if (!map || !map->map || !options)
        return kDefaultBlockLength;
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID atomInt = map->map(map->handle, LV2_ATOM__Int);
    int nominal = 0;
    // The list ends at an entry whose key and value are both zero. Entries of another context,
    // type or size are passed over before their value is read as an int32_t.
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
        if (o->context != LV2_OPTIONS_INSTANCE || o->type != atomInt ||
            o->size != sizeof(int32_t) || !o->value)
            continue;
        const int32_t length = *static_cast<const int32_t*>(o->value);
        // The maximum ends the search at once, while a nominal length is only remembered, since
        // the maximum may still follow. Nominal 256 and then maximum 1024 gives 1024, or
        // kMaxScratchFrames if that is smaller.
        if (o->key == maxLength && length > 0)
            return std::min<int>(length, kMaxScratchFrames);
        if (o->key == nominalLength && length > 0)
            nominal = std::min<int>(length, kMaxScratchFrames);
    }
    return nominal > 0 ? nominal : kDefaultBlockLength;
}

void Lv2Decoder::connect(uint32_t port, void* data)
{
    // Ports are numbered inputs, outputs, controls, so each test only needs the start of the next
    // group. Indices from kNumPorts up are ignored.
    auto* buffer = static_cast<float*>(data);
    if (port < kFirstOutputPort)
        inputs[port - kFirstInputPort] = buffer;
    else if (port < kFirstControlPort)
        outputs[port - kFirstOutputPort] = buffer;
    else if (port < kNumPorts)
        controls[port - kFirstControlPort] = buffer;
}

// The engine starts afresh at the first block: the ports hold their values
// only then.
void Lv2Decoder::activate()
{
    active = true;
    starting = true;
}

void Lv2Decoder::deactivate() { active = false; }

void Lv2Decoder::run(uint32_t frames)
{
    const bool connected =
        std::all_of(std::begin(inputs), std::end(inputs), [](float* p) { return p; }) &&
        std::all_of(std::begin(outputs), std::end(outputs), [](float* p) { return p; });
    // Returns with starting still set, so the resume is kept for the first block that can be
    // decoded.
    if (!active || !connected) {
        silence(frames);
        return;
    }
    takeControls();
    // As a host that sets the parameters before switching processing on: the
    // filters start from rest on the settings of the first block, and the
    // near-field filters do not glide to them from those before.
    if (starting)
        decoder->resume();
    starting = false;
    // The engine counts frames in an int.
    for (uint32_t done = 0; done < frames;) {
        // Each pass takes at most INT_MAX frames, and the channel pointers below move on by the
        // frames already done.
        const auto n = std::min<uint32_t>(frames - done, INT_MAX);
        float* in[kNumInputs];
        float* out[kNumOutputs];
        for (int c = 0; c < kNumInputs; ++c)
            in[c] = inputs[c] + done;
        for (int s = 0; s < kNumOutputs; ++s)
            out[s] = outputs[s] + done;
        decoder->processReplacing(in, out, static_cast<int>(n));
        done += n;
    }
}

void Lv2Decoder::takeControls()
{
    for (int i = 0; i < kNumParams; ++i) {
        if (!controls[i])
            continue;
        const float value = *controls[i];
        ran[i].store(value, std::memory_order_relaxed);
        // Compares bits, not floats: a NaN is unequal to itself and would otherwise count as
        // changed in every block.
        const auto bits = std::bit_cast<uint32_t>(value);
        if (bits == taken[i])
            continue;
        // Noted before the conversion, so a value that normalisedOf refuses is tried once and the
        // engine keeps its previous setting.
        taken[i] = bits;
        float normalised = 0.0f;
        if (normalisedOf(parameter(i), value, normalised))
            apply(*decoder, i, normalised);
    }
}

float Lv2Decoder::ranWith(int parameter) const
{
    return isParameter(parameter) ? ran[parameter].load(std::memory_order_relaxed) : NAN;
}

void Lv2Decoder::silence(uint32_t frames)
{
    for (float* out : outputs)
        if (out)
            std::fill(out, out + frames, 0.0f);
}

}  // namespace lv2shell
